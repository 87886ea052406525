// Where the tool looks for the sound server and its cookie, in the client library's order, against folders made
// for each test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "client_config.h"
#include "server_address.h"
#include "server_lookup.h"

namespace tonmar_test {
namespace {

using pulse_backend::ClientConfig;
using pulse_backend::Environment;
using pulse_backend::ServerAddress;
using pulse_backend::ServerList;

// A folder of the test's own, removed with everything the test put in it.
class Folder {
 public:
  Folder() {
    char pattern[] = "/tmp/tonmar-lookup-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The folder's own path stays as long as the folder, for the environment's pointers to it.
  const std::string& path() const { return path_; }
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::string& text) const {
    const std::string file = path(name);
    std::system(("mkdir -p \"$(dirname '" + file + "')\"").c_str());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  std::string make_folder(const std::string& name, mode_t mode = 0700) const {
    const std::string folder = path(name);
    std::system(("mkdir -p '" + folder + "'").c_str());
    chmod(folder.c_str(), mode);
    return folder;
  }

 private:
  std::string path_;
};

std::vector<std::string> servers_of(const Environment& environment, const ClientConfig& config) {
  ServerList list;
  pulse_backend::find_servers(environment, config, &list);
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < list.size(); ++i) entries.emplace_back(list[i]);
  return entries;
}

struct AddressCase {
  const char* entry;
  bool parsed;
  ServerAddress::Kind kind;
  const char* where;  // the path, or the host
  std::uint16_t port;
};

class AddressForms : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressForms, AreReadAsTheClientLibraryReadsThem) {
  const AddressCase& c = GetParam();
  ServerAddress address;
  ASSERT_EQ(pulse_backend::parse_server_address(c.entry, "0123abcd", &address), c.parsed) << c.entry;
  if (!c.parsed) return;
  EXPECT_EQ(address.kind, c.kind) << c.entry;
  EXPECT_STREQ(c.kind == ServerAddress::kUnix ? address.path : address.host, c.where) << c.entry;
  if (c.kind != ServerAddress::kUnix) {
    EXPECT_EQ(address.port, c.port) << c.entry;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AddressForms,
    testing::Values(AddressCase{"unix:/run/user/1000/pulse/native", true, ServerAddress::kUnix,
                                "/run/user/1000/pulse/native", 0},
                    AddressCase{"/tmp/native", true, ServerAddress::kUnix, "/tmp/native", 0},
                    AddressCase{"tcp:example.org", true, ServerAddress::kTcp4, "example.org", 4713},
                    AddressCase{"tcp:example.org:1234", true, ServerAddress::kTcp4, "example.org", 1234},
                    AddressCase{"tcp4:127.0.0.1:1", true, ServerAddress::kTcp4, "127.0.0.1", 1},
                    AddressCase{"tcp6:[::1]:4714", true, ServerAddress::kTcp6, "::1", 4714},
                    AddressCase{"tcp6:[::1]", true, ServerAddress::kTcp6, "::1", 4713},
                    // Without brackets the last colon ends the host, as for the client library.
                    AddressCase{"tcp6:::1", true, ServerAddress::kTcp6, ":", 1},
                    AddressCase{"tcp6:::1:4714", true, ServerAddress::kTcp6, "::1", 4714},
                    // Ports in C's notation; empty is the default.
                    AddressCase{"tcp:host:0x1269", true, ServerAddress::kTcp4, "host", 4713},
                    AddressCase{"tcp:host:011", true, ServerAddress::kTcp4, "host", 9},
                    AddressCase{"tcp:host:", true, ServerAddress::kTcp4, "host", 4713},
                    AddressCase{"tcp6:[::1]:", true, ServerAddress::kTcp6, "::1", 4713},
                    AddressCase{"example.org", true, ServerAddress::kTcpAny, "example.org", 4713},
                    AddressCase{"example.org:0", true, ServerAddress::kTcpAny, "example.org", 4713},
                    AddressCase{"{0123abcd}unix:/tmp/native", true, ServerAddress::kUnix, "/tmp/native", 0},
                    AddressCase{"{0123abcd}tcp:host:5", true, ServerAddress::kTcp4, "host", 5},
                    // Another machine's server, and forms that are none of the above.
                    AddressCase{"{99999999}unix:/tmp/native", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"{0123abc}unix:/tmp/native", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"{0123abcd", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"{0123abcd}", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"unix:", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"tcp:", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"tcp:host:65536", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"tcp:host:12a", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"tcp:host:+5", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"tcp:host:-1", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"tcp:host: 5", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"tcp:host:089", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"tcp6:[::1", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"tcp6:[::1]x", false, ServerAddress::kUnix, "", 0},
                    AddressCase{"tcp:[]:1", false, ServerAddress::kUnix, "", 0}));

TEST(AddressForms, HostNamesBeyondTheirLimitAreNone) {
  ServerAddress address;
  const std::string host(300, 'h');
  EXPECT_FALSE(pulse_backend::parse_server_address(("tcp:" + host).c_str(), nullptr, &address));
  EXPECT_FALSE(pulse_backend::parse_server_address("{id}unix:/x", nullptr, &address));
}

TEST(ServerOrder, TheEnvironmentsListComesAloneInItsOrder) {
  Environment environment;
  environment.pulse_server = " unix:/a\ttcp:b:1 \n/c ";
  environment.pulse_runtime_path = "/ignored";
  ClientConfig config;
  config.default_server = pulse_backend::OwnedString::copy("unix:/from-the-configuration");
  EXPECT_EQ(servers_of(environment, config), (std::vector<std::string>{"unix:/a", "tcp:b:1", "/c"}));
  environment.pulse_server = "";
  EXPECT_EQ(servers_of(environment, config), std::vector<std::string>{});
}

TEST(ServerOrder, TheConfigurationsServerComesNextAlone) {
  Environment environment;
  environment.pulse_runtime_path = "/ignored";
  ClientConfig config;
  config.default_server = pulse_backend::OwnedString::copy("unix:/one unix:/two");
  EXPECT_EQ(servers_of(environment, config), (std::vector<std::string>{"unix:/one", "unix:/two"}));
}

TEST(ServerOrder, ThenTheUsersSocketTheSystemsAndLocalTcpIfAsked) {
  Environment environment;
  environment.pulse_runtime_path = "/run/user/1000/pulse";
  ClientConfig config;
  EXPECT_EQ(servers_of(environment, config),
            (std::vector<std::string>{"/run/user/1000/pulse/native", "/run/pulse/native"}));
  config.auto_connect_localhost = true;
  EXPECT_EQ(servers_of(environment, config), (std::vector<std::string>{"/run/user/1000/pulse/native",
                                                                       "/run/pulse/native", "tcp4:127.0.0.1",
                                                                       "tcp6:[::1]"}));
}

TEST(ServerOrder, TheRuntimeFolderIsTrustedOnlyWhenItIsTheUsers) {
  const Folder runtime;
  Environment environment;
  environment.xdg_runtime_dir = runtime.path().c_str();
  EXPECT_EQ(servers_of(environment, ClientConfig()),
            (std::vector<std::string>{runtime.path("pulse/native"), "/run/pulse/native"}));
  if (getuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  ASSERT_EQ(chown(runtime.path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(servers_of(environment, ClientConfig()), std::vector<std::string>{"/run/pulse/native"});
  ASSERT_EQ(chown(runtime.path().c_str(), 0, 0), 0);
  runtime.make_folder("pulse");
  ASSERT_EQ(chown(runtime.path("pulse").c_str(), 65534, 65534), 0);
  EXPECT_EQ(servers_of(environment, ClientConfig()), std::vector<std::string>{"/run/pulse/native"});
}

TEST(ServerOrder, WithoutARuntimeFolderTheLegacyLinkToAPrivateFolderServes) {
  const Folder home;
  const Folder target;
  const pulse_backend::OwnedString id = pulse_backend::machine_id();
  ASSERT_FALSE(id.empty());
  home.make_folder(".config/pulse");
  const std::string link = home.path(".config/pulse/" + std::string(id.get()) + "-runtime");
  ASSERT_EQ(symlink(target.path().c_str(), link.c_str()), 0);
  Environment environment;
  environment.home = home.path().c_str();
  chmod(target.path().c_str(), 0700);
  EXPECT_EQ(servers_of(environment, ClientConfig()), (std::vector<std::string>{link + "/native", "/run/pulse/native"}));
  chmod(target.path().c_str(), 0755);  // no longer private: the client library would not use it
  EXPECT_EQ(servers_of(environment, ClientConfig()), std::vector<std::string>{"/run/pulse/native"});
}

struct ConfigCase {
  const char* name;
  const char* text;
  const char* default_server;  // null: none
  bool auto_connect_localhost;
};

void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ConfigFiles : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFiles, AreReadAsTheClientLibraryReadsThem) {
  const ConfigCase& c = GetParam();
  const Folder folder;
  const std::string file = folder.write("client.conf", c.text);
  Environment environment;
  environment.pulse_clientconfig = file.c_str();
  const ClientConfig config = pulse_backend::read_client_config(environment);
  if (c.default_server == nullptr) {
    EXPECT_EQ(config.default_server.get(), nullptr);
  } else {
    EXPECT_STREQ(config.default_server.get(), c.default_server);
  }
  EXPECT_EQ(config.auto_connect_localhost, c.auto_connect_localhost);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigFiles,
    testing::Values(
        ConfigCase{"KeyAndValue", "default-server = unix:/a tcp:b  # a comment\n", "unix:/a tcp:b", false},
        ConfigCase{"CommentsSectionsAndBlankLines", "; about\n\n   # more\n[anything]\n\tdefault-server=x\n", "x",
                   false},
        ConfigCase{"TheLastWordWins", "default-server = a\ndefault-server = b\n", "b", false},
        ConfigCase{"AnEmptyValueUnsets", "default-server = a\ndefault-server =\n", nullptr, false},
        ConfigCase{"AnUnknownKeyEndsTheFile", "default-server = a\nno-such-key = 1\ndefault-server = b\n", "a", false},
        ConfigCase{"ALineWithoutEqualsEndsTheFile", "default-server = a\njust words\ndefault-server = b\n", "a",
                   false},
        ConfigCase{"ABadSectionEndsTheFile", "[open\ndefault-server = b\n", nullptr, false},
        ConfigCase{"ABadYesOrNoEndsTheFile", "autospawn = perhaps\ndefault-server = b\n", nullptr, false},
        ConfigCase{"KnownKeysAreTaken", "autospawn = no\nenable-shm = YES\nshm-size-bytes = 0x100\n"
                                        "daemon-binary = /bin/true\nauto-connect-localhost = on\ndefault-server = c",
                   "c", true},
        ConfigCase{"AKeysCaseMatters", "Default-Server = a\n", nullptr, false},
        ConfigCase{"NoTrailingLineEnd", "default-server = tail", "tail", false}),
    [](const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

TEST(ConfigFiles, TheFolderBesideTheFileComesAfterItInTheOrderOfNames) {
  const Folder folder;
  const std::string file = folder.write("client.conf", "default-server = main\ncookie-file = /c\n");
  folder.write("client.conf.d/20-b.conf", "default-server = b\n");
  folder.write("client.conf.d/10-a.conf", "default-server = a\nauto-connect-localhost = yes\n");
  folder.write("client.conf.d/30-ignored.txt", "default-server = not a conf file\n");
  Environment environment;
  environment.pulse_clientconfig = file.c_str();
  const ClientConfig config = pulse_backend::read_client_config(environment);
  EXPECT_STREQ(config.default_server.get(), "b");
  EXPECT_STREQ(config.cookie_file.get(), "/c");
  EXPECT_TRUE(config.auto_connect_localhost);
}

TEST(ConfigFiles, AnIncludeIsReadInPlaceAndCannotLoopForever) {
  const Folder folder;
  folder.write("more.conf", "default-server = included\n");
  folder.write("loop.conf", ".include loop.conf\n");
  const std::string file =
      folder.write("client.conf", "default-server = before\n.include more.conf\n.include loop.conf\n");
  Environment environment;
  environment.pulse_clientconfig = file.c_str();
  EXPECT_STREQ(pulse_backend::read_client_config(environment).default_server.get(), "included");
  folder.write("client.conf", ".include more.conf\ndefault-server = after\n");
  EXPECT_STREQ(pulse_backend::read_client_config(environment).default_server.get(), "after");
}

// A file that includes itself on every line is read once, and its last word holds.
TEST(ConfigFiles, AFileIncludingItselfOnEveryLineIsReadOnce) {
  const Folder folder;
  std::string text;
  for (int i = 0; i < 200; ++i) text += ".include client.conf\n";
  const std::string file = folder.write("client.conf", text + "default-server = last\n");
  Environment environment;
  environment.pulse_clientconfig = file.c_str();
  const ClientConfig config = pulse_backend::read_client_config(environment);
  EXPECT_FALSE(config.unreadable);
  EXPECT_STREQ(config.default_server.get(), "last");
}

// Past a bound the configuration might still name a server, so it is unreadable, not empty.
TEST(ConfigFiles, PastABoundTheConfigurationIsUnreadable) {
  const Folder folder;
  Environment environment;
  // A chain of includes one deeper than the reader goes.
  for (int depth = 0; depth <= pulse_backend::kDeepestInclude; ++depth) {
    folder.write("chain" + std::to_string(depth) + ".conf", ".include chain" + std::to_string(depth + 1) + ".conf\n");
  }
  const std::string chain = folder.path("chain0.conf");
  environment.pulse_clientconfig = chain.c_str();
  EXPECT_TRUE(pulse_backend::read_client_config(environment).unreadable) << "too deep";
  // More files than the reader reads, each small.
  std::string many;
  for (int i = 0; i < pulse_backend::kMostConfigFiles; ++i) {
    folder.write("small" + std::to_string(i) + ".conf", "autospawn = no\n");
    many += ".include small" + std::to_string(i) + ".conf\n";
  }
  const std::string file = folder.write("many.conf", many);
  environment.pulse_clientconfig = file.c_str();
  EXPECT_TRUE(pulse_backend::read_client_config(environment).unreadable) << "too many files";
  // More bytes than the reader reads, in two files that each fit.
  const std::string half(pulse_backend::kMostConfigBytes / 2 + 1, '#');
  folder.write("half.conf", half);
  const std::string large = folder.write("large.conf", half + "\n.include half.conf\n");
  environment.pulse_clientconfig = large.c_str();
  EXPECT_TRUE(pulse_backend::read_client_config(environment).unreadable) << "too many bytes";
  // Within every bound.
  const std::string fits = folder.write("fits.conf", ".include small0.conf\ndefault-server = fits\n");
  environment.pulse_clientconfig = fits.c_str();
  EXPECT_FALSE(pulse_backend::read_client_config(environment).unreadable);
}

TEST(ConfigFiles, TheNamedFileAloneCountsEvenWhenItIsMissing) {
  const Folder home;
  home.write(".config/pulse/client.conf", "default-server = the users\n");
  Environment environment;
  environment.home = home.path().c_str();
  EXPECT_STREQ(pulse_backend::read_client_config(environment).default_server.get(), "the users");
  const std::string missing = home.path("missing.conf");
  environment.pulse_clientconfig = missing.c_str();
  EXPECT_EQ(pulse_backend::read_client_config(environment).default_server.get(), nullptr);
}

TEST(ConfigFiles, TheLegacyUserFileComesBeforeTheNewOne) {
  const Folder home;
  home.write(".config/pulse/client.conf", "default-server = new\n");
  home.write(".pulse/client.conf", "default-server = legacy\n");
  Environment environment;
  environment.home = home.path().c_str();
  EXPECT_STREQ(pulse_backend::read_client_config(environment).default_server.get(), "legacy");
}

TEST(ConfigFiles, WhatIsNoRegularFileIsNotRead) {
  const Folder folder;
  const std::string fifo = folder.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Environment environment;
  environment.pulse_clientconfig = fifo.c_str();
  EXPECT_EQ(pulse_backend::read_client_config(environment).default_server.get(), nullptr);
  environment.pulse_clientconfig = folder.path().c_str();
  EXPECT_EQ(pulse_backend::read_client_config(environment).default_server.get(), nullptr);
}

std::string cookie_text(char fill, std::size_t length = pulse_protocol::kCookieLength) {
  return std::string(length, fill);
}

char first_cookie_byte(const Environment& environment, const ClientConfig& config, bool* found) {
  std::uint8_t cookie[pulse_protocol::kCookieLength];
  std::memset(cookie, 0x55, sizeof cookie);
  *found = pulse_backend::load_cookie(environment, config, cookie);
  for (std::uint8_t byte : cookie) {
    if (byte != cookie[0]) return '?';  // a cookie from two sources, or cut short
  }
  return static_cast<char>(cookie[0]);
}

TEST(Cookie, FromTheFirstSourceThatHasAWholeOne) {
  const Folder home;
  Environment environment;
  environment.home = home.path().c_str();
  ClientConfig config;
  bool found = false;
  EXPECT_EQ(first_cookie_byte(environment, config, &found), '\0');
  EXPECT_FALSE(found);

  home.write(".pulse-cookie", cookie_text('d'));
  EXPECT_EQ(first_cookie_byte(environment, config, &found), 'd');
  EXPECT_TRUE(found);
  home.write(".config/pulse/cookie", cookie_text('c'));
  EXPECT_EQ(first_cookie_byte(environment, config, &found), 'c');
  const std::string configured = home.write("configured-cookie", cookie_text('b') + "and more");
  config.cookie_file = pulse_backend::OwnedString::copy(configured.c_str());
  EXPECT_EQ(first_cookie_byte(environment, config, &found), 'b');
  const std::string named = home.write("named-cookie", cookie_text('a'));
  environment.pulse_cookie = named.c_str();
  EXPECT_EQ(first_cookie_byte(environment, config, &found), 'a');

  // Too short a cookie is none: the next source serves.
  home.write("named-cookie", cookie_text('a', 255));
  EXPECT_EQ(first_cookie_byte(environment, config, &found), 'b');
}

TEST(Cookie, ARelativePathIsTakenFromThePulseConfigurationFolder) {
  const Folder home;
  const Folder config_home;
  config_home.write("pulse/my-cookie", cookie_text('r'));
  Environment environment;
  environment.home = home.path().c_str();
  environment.xdg_config_home = config_home.path().c_str();
  environment.pulse_cookie = "my-cookie";
  bool found = false;
  EXPECT_EQ(first_cookie_byte(environment, ClientConfig(), &found), 'r');
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tonmar_test
