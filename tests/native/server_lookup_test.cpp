// Where the tool looks for the sound server and its cookie, in the client library's order, against folders made
// for each test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// The configuration as a run reads it, with the user's folders found from the same environment.
ClientConfig read_config(const Environment& environment) {
  // The folders are worked out anew on each call, so a test may change the environment between two
  // reads.
  return pulse_backend::read_client_config(environment, pulse_backend::UserFolders::of(environment));
}

// A folder of the test's own, removed with everything the test put in it.
class Folder {
 public:
  // mkdtemp writes the final name over the X's, so the pattern must be a writable array. The
  // folder it makes belongs to the running user with mode 0700, which the runtime-folder tests
  // count on as their private starting state.
  Folder() {
    char pattern[] = "/tmp/tonmar-lookup-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  // Files with mode 0 go too, since removing an entry needs write permission on its folder and not
  // on the file.
  ~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  // A copy would remove the same folder twice, the first time while the other object still names
  // it.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The folder's own path stays as long as the folder, for the environment's pointers to it.
  const std::string& path() const { return path_; }
  // Only joins the names and creates nothing. The result is a string of its own, so a caller that
  // puts its c_str() into an Environment must keep it in a variable for as long as the environment
  // is read.
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  // Makes any missing parent folders first and replaces what the file held. Binary mode keeps
  // carriage returns and zero bytes as given, and the temporary stream closes at the end of its
  // statement, so the text is on disk before the function returns.
  std::string write(const std::string& name, const std::string& text) const {
    const std::string file = path(name);
    std::system(("mkdir -p \"$(dirname '" + file + "')\"").c_str());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  // The mode is set by a separate chmod, which the process's umask does not trim. A folder that is
  // already there is accepted and only has its mode changed; parents made on the way keep the
  // default mode.
  std::string make_folder(const std::string& name, mode_t mode = 0700) const {
    const std::string folder = path(name);
    std::system(("mkdir -p '" + folder + "'").c_str());
    chmod(folder.c_str(), mode);
    return folder;
  }

 private:
  std::string path_;
};

// Lists the addresses a search would try, in order, without trying them. They are copied into
// strings because the search itself ends with this function.
std::vector<std::string> servers_of(const Environment& environment, const ClientConfig& config) {
  const pulse_backend::UserFolders folders = pulse_backend::UserFolders::of(environment);
  const pulse_backend::ServerSearch search(environment, config, folders);
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < search.entries().size(); ++i) entries.emplace_back(search.entries()[i]);
  return entries;
}

// Asks whether the user's settings point at a server, which is not the same as having an address
// to try: an empty PULSE_SERVER gives an empty list from servers_of and still true here.
bool server_there(const Environment& environment, const ClientConfig& config) {
  const pulse_backend::UserFolders folders = pulse_backend::UserFolders::of(environment);
  return pulse_backend::ServerSearch(environment, config, folders).server_there();
}

// In a row that is not to be parsed, the kind, the place and the port are fillers that are never
// compared.
struct AddressCase {
  const char* name;
  const char* entry;
  bool parsed;
  ServerAddress::Kind kind;
  const char* where;  // the path, or the host
  std::uint16_t port;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name << " (" << c.entry << ")"; }

class AddressForms : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressForms, AreReadAsTheClientLibraryReadsThem) {
  const AddressCase& c = GetParam();
  ServerAddress address;
  // Every row is read as on the machine 0123abcd, so a {0123abcd} prefix means this machine. The
  // assertion stops the test on a wrong answer, before fields that may not have been filled are
  // looked at.
  ASSERT_EQ(pulse_backend::parse_server_address(c.entry, "0123abcd", &address), c.parsed) << c.entry;
  if (!c.parsed) return;
  EXPECT_EQ(address.kind, c.kind) << c.entry;
  EXPECT_STREQ(c.kind == ServerAddress::kUnix ? address.path : address.host, c.where) << c.entry;
  // A Unix address has no port, so the 0 in those rows is not checked.
  if (c.kind != ServerAddress::kUnix) {
    EXPECT_EQ(address.port, c.port) << c.entry;
  }
}

constexpr ServerAddress::Kind kUnix = ServerAddress::kUnix;
constexpr ServerAddress::Kind kTcp4 = ServerAddress::kTcp4;
constexpr ServerAddress::Kind kTcp6 = ServerAddress::kTcp6;
constexpr ServerAddress::Kind kTcpAny = ServerAddress::kTcpAny;

// pactl 16.1 reads each of these the same way (tests/pulse/pulse_cases.py runs the TCP ones against it), but for
// ports above 65535, which it cuts to 16 bits and the tool refuses.
INSTANTIATE_TEST_SUITE_P(
    Entries, AddressForms,
    testing::Values(
        AddressCase{"UnixPrefix", "unix:/run/user/1000/pulse/native", true, kUnix, "/run/user/1000/pulse/native", 0},
        AddressCase{"AbsolutePath", "/tmp/native", true, kUnix, "/tmp/native", 0},
        AddressCase{"TcpHost", "tcp:example.org", true, kTcp4, "example.org", 4713},
        AddressCase{"TcpHostAndPort", "tcp:example.org:1234", true, kTcp4, "example.org", 1234},
        AddressCase{"Tcp4", "tcp4:127.0.0.1:1", true, kTcp4, "127.0.0.1", 1},
        AddressCase{"Tcp6InBrackets", "tcp6:[::1]:4714", true, kTcp6, "::1", 4714},
        AddressCase{"Tcp6InBracketsWithoutPort", "tcp6:[::1]", true, kTcp6, "::1", 4713},
        // Without brackets the last colon ends the host.
        AddressCase{"Tcp6SplitAtTheLastColon", "tcp6:::1", true, kTcp6, ":", 1},
        AddressCase{"Tcp6WithPortSplitAtTheLastColon", "tcp6:::1:4714", true, kTcp6, "::1", 4714},
        // A whole IPv6 address alone is that address, at the default port.
        AddressCase{"BareIpv6Address", "::1", true, kTcpAny, "::1", 4713},
        AddressCase{"BareIpv6AddressThatEndsLikeAPort", "::1:4713", true, kTcpAny, "::1:4713", 4713},
        AddressCase{"BareIpv6AddressWithIpv4Tail", "::ffff:127.0.0.1", true, kTcpAny, "::ffff:127.0.0.1", 4713},
        AddressCase{"BareIpv6InBrackets", "[::1]", true, kTcpAny, "::1", 4713},
        AddressCase{"BareIpv6AfterAMachinePrefixIsSplit", "{0123abcd}::1", true, kTcpAny, ":", 1},
        // Ports: decimal, a leading zero included, or hexadecimal after a lowercase 0x.
        AddressCase{"PortWithALeadingZeroIsDecimal", "tcp:host:010", true, kTcp4, "host", 10},
        AddressCase{"PortWithLeadingZerosAndEight", "tcp:host:008", true, kTcp4, "host", 8},
        AddressCase{"PortWithALeadingZeroAndNine", "tcp:host:09", true, kTcp4, "host", 9},
        AddressCase{"PortInHexadecimal", "tcp:host:0x1269", true, kTcp4, "host", 4713},
        AddressCase{"PortInHexadecimalWithCapitalDigits", "tcp:host:0xA", true, kTcp4, "host", 10},
        AddressCase{"PortInHexadecimalWithLeadingZeros", "tcp:host:0x0010", true, kTcp4, "host", 16},
        AddressCase{"HighestPort", "tcp:host:65535", true, kTcp4, "host", 65535},
        AddressCase{"PortZeroIsTheDefault", "example.org:0", true, kTcpAny, "example.org", 4713},
        AddressCase{"BareHost", "example.org", true, kTcpAny, "example.org", 4713},
        AddressCase{"ThisMachinesUnixSocket", "{0123abcd}unix:/tmp/native", true, kUnix, "/tmp/native", 0},
        AddressCase{"ThisMachinesTcp", "{0123abcd}tcp:host:5", true, kTcp4, "host", 5},
        // Another machine's server, and forms that are none of the above.
        AddressCase{"AnotherMachine", "{99999999}unix:/tmp/native", false, kUnix, "", 0},
        AddressCase{"APrefixOfThisMachinesId", "{0123abc}unix:/tmp/native", false, kUnix, "", 0},
        AddressCase{"MachineIdUnclosed", "{0123abcd", false, kUnix, "", 0},
        AddressCase{"MachineIdAlone", "{0123abcd}", false, kUnix, "", 0},
        AddressCase{"EmptyPath", "unix:", false, kUnix, "", 0},
        AddressCase{"EmptyHost", "tcp:", false, kUnix, "", 0},
        AddressCase{"ColonWithoutPort", "tcp:host:", false, kUnix, "", 0},
        AddressCase{"Ipv4ColonWithoutPort", "127.0.0.1:", false, kUnix, "", 0},
        AddressCase{"BracketsColonWithoutPort", "tcp6:[::1]:", false, kUnix, "", 0},
        AddressCase{"BareBracketsColonWithoutPort", "[::1]:", false, kUnix, "", 0},
        AddressCase{"PortAbove65535", "tcp:host:65536", false, kUnix, "", 0},
        AddressCase{"PortFarAbove65535", "tcp:host:99999999999999999999", false, kUnix, "", 0},
        AddressCase{"PortWithALetter", "tcp:host:12a", false, kUnix, "", 0},
        AddressCase{"PortWithPlus", "tcp:host:+5", false, kUnix, "", 0},
        AddressCase{"PortWithMinus", "tcp:host:-1", false, kUnix, "", 0},
        AddressCase{"PortWithASpace", "tcp:host: 5", false, kUnix, "", 0},
        AddressCase{"PortWithCapitalX", "tcp:host:0X10", false, kUnix, "", 0},
        AddressCase{"PortHexadecimalWithoutDigits", "tcp:host:0x", false, kUnix, "", 0},
        AddressCase{"PortHexadecimalTwice", "tcp:host:0x0x10", false, kUnix, "", 0},
        AddressCase{"PortHexadecimalWithMinus", "tcp:host:0x-1", false, kUnix, "", 0},
        AddressCase{"PortHexadecimalWithALetterBeyondF", "tcp:host:0x1g", false, kUnix, "", 0},
        AddressCase{"PortInBinary", "tcp:host:0b10", false, kUnix, "", 0},
        AddressCase{"BracketUnclosed", "tcp6:[::1", false, kUnix, "", 0},
        AddressCase{"TextAfterTheBracket", "tcp6:[::1]x", false, kUnix, "", 0},
        AddressCase{"EmptyBrackets", "tcp:[]:1", false, kUnix, "", 0}),
    [](const testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

TEST(ServerOrder, TheEnvironmentsListComesAloneInItsOrder) {
  Environment environment;
  // Spaces, a tab and a line end all separate entries, and those at either end add no empty entry.
  environment.pulse_server = " unix:/a\ttcp:b:1 \n/c ";
  // This path and the configured server below would both add entries if the search went on past
  // PULSE_SERVER.
  environment.pulse_runtime_path = "/ignored";
  ClientConfig config;
  config.default_server = pulse_backend::OwnedString::copy("unix:/from-the-configuration");
  EXPECT_EQ(servers_of(environment, config), (std::vector<std::string>{"unix:/a", "tcp:b:1", "/c"}));
  // Set but empty is still set: the list is empty and the search does not fall back to the
  // configured server, unlike a null pointer, which means the variable is absent.
  environment.pulse_server = "";
  EXPECT_EQ(servers_of(environment, config), std::vector<std::string>{});
}

TEST(ServerOrder, TheConfigurationsServerComesNextAlone) {
  Environment environment;
  // With PULSE_SERVER absent the configuration decides, and its list, too, keeps this folder's
  // socket and the system's out.
  environment.pulse_runtime_path = "/ignored";
  ClientConfig config;
  config.default_server = pulse_backend::OwnedString::copy("unix:/one unix:/two");
  EXPECT_EQ(servers_of(environment, config), (std::vector<std::string>{"unix:/one", "unix:/two"}));
}

TEST(ServerOrder, ThenTheUsersSocketTheSystemsAndLocalTcpIfAsked) {
  Environment environment;
  // PULSE_RUNTIME_PATH names the pulse folder itself, so only "/native" is added to it.
  environment.pulse_runtime_path = "/run/user/1000/pulse";
  ClientConfig config;
  EXPECT_EQ(servers_of(environment, config),
            (std::vector<std::string>{"/run/user/1000/pulse/native", "/run/pulse/native"}));
  // The same configuration object is changed in place, so the two loopback entries, IPv4 first,
  // can come only from this flag.
  config.auto_connect_localhost = true;
  EXPECT_EQ(servers_of(environment, config), (std::vector<std::string>{"/run/user/1000/pulse/native",
                                                                       "/run/pulse/native", "tcp4:127.0.0.1",
                                                                       "tcp6:[::1]"}));
}

TEST(ServerOrder, TheRuntimeFolderIsTrustedOnlyWhenItIsTheUsers) {
  const Folder runtime;
  Environment environment;
  environment.xdg_runtime_dir = runtime.path().c_str();
  // XDG_RUNTIME_DIR is one level higher than PULSE_RUNTIME_PATH, so "pulse/native" is added. The
  // pulse folder does not exist yet, which shows that a missing folder is still listed and only
  // one of another user's is dropped.
  EXPECT_EQ(servers_of(environment, ClientConfig()),
            (std::vector<std::string>{runtime.path("pulse/native"), "/run/pulse/native"}));
  EXPECT_FALSE(server_there(environment, ClientConfig()));
  // The skip leaves the test here, so the checks above still count for an ordinary user.
  if (getuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  // Any user id other than root's 0 would do, since the test runs as root from here on.
  ASSERT_EQ(chown(runtime.path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(servers_of(environment, ClientConfig()), std::vector<std::string>{"/run/pulse/native"});
  // The socket is no longer tried, yet the answer turns to true: another user's folder was named,
  // so a server may be there that this search will not use.
  EXPECT_TRUE(server_there(environment, ClientConfig())) << "XDG_RUNTIME_DIR of another user's";
  // The outer folder goes back to root, so that the next step fails on the pulse folder inside it
  // alone.
  ASSERT_EQ(chown(runtime.path().c_str(), 0, 0), 0);
  runtime.make_folder("pulse");
  ASSERT_EQ(chown(runtime.path("pulse").c_str(), 65534, 65534), 0);
  EXPECT_EQ(servers_of(environment, ClientConfig()), std::vector<std::string>{"/run/pulse/native"});
  EXPECT_TRUE(server_there(environment, ClientConfig())) << "XDG_RUNTIME_DIR/pulse of another user's";
  // Cleared, so that the folder can be reached only through PULSE_RUNTIME_PATH below.
  environment.xdg_runtime_dir = nullptr;
  // The environment keeps a bare pointer, so the path needs a variable that outlives the calls.
  const std::string foreign = runtime.path("pulse");
  environment.pulse_runtime_path = foreign.c_str();
  EXPECT_EQ(servers_of(environment, ClientConfig()), std::vector<std::string>{"/run/pulse/native"});
  EXPECT_TRUE(server_there(environment, ClientConfig())) << "PULSE_RUNTIME_PATH of another user's";
}

TEST(ServerOrder, WithoutARuntimeFolderTheLegacyLinkToAPrivateFolderServes) {
  const Folder home;
  const Folder target;
  const pulse_backend::OwnedString id = pulse_backend::machine_id();
  // The link's name contains the machine's id, so without one there is no name to make it under.
  ASSERT_FALSE(id.empty());
  home.make_folder(".config/pulse");
  // The legacy name is the machine's id followed by "-runtime", inside the user's pulse
  // configuration folder.
  const std::string link = home.path(".config/pulse/" + std::string(id.get()) + "-runtime");
  ASSERT_EQ(symlink(target.path().c_str(), link.c_str()), 0);
  // Neither runtime variable is set, which is what makes the search turn to the link.
  Environment environment;
  environment.home = home.path().c_str();
  chmod(target.path().c_str(), 0700);
  // The entry is spelled through the link and not through the folder it leads to.
  EXPECT_EQ(servers_of(environment, ClientConfig()), (std::vector<std::string>{link + "/native", "/run/pulse/native"}));
  EXPECT_FALSE(server_there(environment, ClientConfig()));
  chmod(target.path().c_str(), 0755);  // no longer private: the client library would not use it
  EXPECT_EQ(servers_of(environment, ClientConfig()), std::vector<std::string>{"/run/pulse/native"});
  // Unlike a folder of another user's, the user's own folder with too open a mode only drops its
  // entry and does not count as a sign of a server.
  EXPECT_FALSE(server_there(environment, ClientConfig()));
  // A link into a private folder of another user's is passed over, as that folder named by a variable is.
  chmod(target.path().c_str(), 0700);
  // What an ordinary user can check is done by now; the rest needs chown.
  if (getuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  ASSERT_EQ(chown(target.path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(servers_of(environment, ClientConfig()), std::vector<std::string>{"/run/pulse/native"});
  // The mode is private again and only the owner is wrong, so the true answer comes from the
  // ownership.
  EXPECT_TRUE(server_there(environment, ClientConfig()));
  ASSERT_EQ(chown(target.path().c_str(), 0, 0), 0);
}

TEST(ServerOrder, ANamedServerOrAnUnreadableConfigurationIsTheUsersServer) {
  Environment environment;
  environment.pulse_runtime_path = "/run/user/1000/pulse";
  ClientConfig config;
  // The starting point: default places to look in are not by themselves a server the user named.
  EXPECT_FALSE(server_there(environment, config));
  environment.pulse_server = "";
  EXPECT_TRUE(server_there(environment, config)) << "PULSE_SERVER, even empty";
  // Null again, so that the next answer can come only from the configuration.
  environment.pulse_server = nullptr;
  config.default_server = pulse_backend::OwnedString::copy("unix:/configured");
  EXPECT_TRUE(server_there(environment, config)) << "the configuration's default-server";
  // What an unreadable configuration names is unknown: no address is tried.
  config.unreadable = true;
  EXPECT_TRUE(server_there(environment, config)) << "an unreadable configuration";
  // The configuration still holds "unix:/configured" and the runtime path is still set, but
  // neither is offered once the configuration is unreadable.
  EXPECT_EQ(servers_of(environment, config), std::vector<std::string>{});
  // But PULSE_SERVER is the user's own choice, whatever the files hold.
  environment.pulse_server = "unix:/chosen";
  // The configuration is still marked unreadable here; PULSE_SERVER is looked at before it.
  EXPECT_EQ(servers_of(environment, config), std::vector<std::string>{"unix:/chosen"});
}

TEST(ServerOrder, TheDisplaysHostComesLastWhereTheConfigurationFollowsIt) {
  Environment environment;
  environment.pulse_runtime_path = "/run/user/1000/pulse";
  environment.display = "localhost:0";
  ClientConfig config;
  // DISPLAY alone changes nothing: its host is used only with auto-connect-display.
  EXPECT_EQ(servers_of(environment, config),
            (std::vector<std::string>{"/run/user/1000/pulse/native", "/run/pulse/native"}));
  EXPECT_FALSE(server_there(environment, config)) << "auto-connect-display not set";
  config.auto_connect_display = true;
  config.auto_connect_localhost = true;
  // With both flags on, the loopback entries come before the display's host, which is cut off at
  // its colon: "localhost:0" gives "localhost".
  EXPECT_EQ(servers_of(environment, config),
            (std::vector<std::string>{"/run/user/1000/pulse/native", "/run/pulse/native", "tcp4:127.0.0.1",
                                      "tcp6:[::1]", "localhost"}));
  EXPECT_TRUE(server_there(environment, config)) << "a display host the configuration sends the tool to";
  environment.display = "remote.example:10.0";
  // The display and screen numbers after the colon are dropped, so "10.0" is not taken for a port.
  EXPECT_EQ(servers_of(environment, config).back(), "remote.example");
  // A local display has no host, and adds nothing.
  environment.display = ":0";
  // With nothing added by the display, the last entry is again the IPv6 loopback one.
  EXPECT_EQ(servers_of(environment, config).back(), "tcp6:[::1]");
  EXPECT_FALSE(server_there(environment, config)) << "a local display";
  environment.display = nullptr;
  EXPECT_FALSE(server_there(environment, config)) << "no display";
}

// Entries whose share is asked for: the run's time left in equal parts, one for each entry from this one on (those
// skipped included) and four for the conversation's requests; the last entry has all that is left, and none has any
// once the run's time is up.
TEST(ServerOrder, EachAddressHasAnEqualShareOfTheTimeLeft) {
  Environment environment;
  // The second entry is for another machine, so next() passes over it, but it still counts when
  // the first entry's share is worked out.
  environment.pulse_server = "unix:/a {another-machine}unix:/b tcp:c unix:/d";
  const ClientConfig config;
  const pulse_backend::UserFolders folders = pulse_backend::UserFolders::of(environment);
  pulse_backend::ServerSearch search(environment, config, folders);
  // Eight seconds, in microseconds. The deadline is shared by all the calls below, which take next
  // to no time, so each finds nearly all of it left.
  const pulse_backend::Deadline run(8000000);
  ServerAddress address;
  pulse_backend::Deadline share(0);
  ASSERT_TRUE(search.next(run, &address, &share));
  EXPECT_STREQ(address.path, "/a");
  // Four entries and four parts for the conversation make eight: 8000000 / 8 = 1000000. The margin
  // of 50000 allows for the time the test itself takes.
  EXPECT_NEAR(share.microseconds_left(), 1000000, 50000) << "four entries and the conversation";
  ASSERT_TRUE(search.next(run, &address, &share));
  EXPECT_STREQ(address.host, "c");
  // The skipped entry is behind now, so two entries and four parts remain: 8000000 / 6 = 1333333.
  EXPECT_NEAR(share.microseconds_left(), 1333333, 50000) << "two entries and the conversation";
  const pulse_backend::Deadline passed(0);
  // A call after the time is up must not use up an entry: the next call, with time left, still
  // gets "/d".
  EXPECT_FALSE(search.next(passed, &address, &share)) << "the run's time is up";
  ASSERT_TRUE(search.next(run, &address, &share));
  EXPECT_STREQ(address.path, "/d");
  // The last entry is not divided by five (one entry and four parts) but gets the whole remainder.
  EXPECT_NEAR(share.microseconds_left(), 8000000, 50000) << "the last entry";
  EXPECT_FALSE(search.next(run, &address, &share));
}

struct ConfigCase {
  const char* name;
  // A std::string and not a pointer, because one row holds zero bytes: it gives its length of 46
  // itself, as a plain literal would end at the first zero.
  std::string text;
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
  // Naming the file keeps the configuration of the machine the test runs on out of the result.
  environment.pulse_clientconfig = file.c_str();
  const ClientConfig config = read_config(environment);
  // An unset server is a null pointer and not an empty text; "default-server =" after an earlier
  // value must also end up here.
  if (c.default_server == nullptr) {
    EXPECT_EQ(config.default_server.get(), nullptr);
  } else {
    EXPECT_STREQ(config.default_server.get(), c.default_server);
  }
  EXPECT_EQ(config.auto_connect_localhost, c.auto_connect_localhost);
}

// Most rows name one server before the line in question and another after it, so the result shows
// whether reading went on: "a" means the file ended there, "b" that the line was accepted. In the
// long comments, '#' and 4094 letters make exactly one piece of 4095 bytes, so one more byte
// starts a piece without '='.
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
        ConfigCase{"AutoConnectDisplayIsAYesOrNo",
                   "default-server = a\nauto-connect-display = maybe\ndefault-server = b\n", "a", false},
        ConfigCase{"NoTrailingLineEnd", "default-server = tail", "tail", false},
        // The library's whitespace: a carriage return is cut off a value, but a line of one alone has no '='.
        ConfigCase{"ACarriageReturnIsCutOffAValue", "autospawn = no\r\ndefault-server = b\r\n", "b", false},
        ConfigCase{"ACarriageReturnAloneEndsTheFile", "default-server = a\n\r\ndefault-server = b\n", "a", false},
        ConfigCase{"ACarriageReturnAfterASectionEndsTheFile", "default-server = a\n[s]\r\ndefault-server = b\n",
                   "a", false},
        ConfigCase{"APropertiesSectionEndsTheFile", "default-server = a\n[Properties]\ndefault-server = b\n", "a",
                   false},
        ConfigCase{"AnotherSectionIsTaken", "default-server = a\n[properties]\ndefault-server = b\n", "b", false},
        // A line is read in pieces of 4095 bytes: the rest of a longer comment is a line of its own, without '='.
        ConfigCase{"TheRestOfALongCommentEndsTheFile",
                   "default-server = a\n#" + std::string(4094, 'x') + "y\ndefault-server = b\n", "a", false},
        ConfigCase{"ACommentThatFillsAPieceIsWhole",
                   "default-server = a\n#" + std::string(4094, 'x') + "\ndefault-server = b\n", "b", false},
        // A zero byte ends its line's text, and the lines after it are read.
        ConfigCase{"AZeroByteEndsItsLineOnly", std::string("default-server = a\0bogus\ndefault-server = b\0c\n", 46),
                   "b", false},
        ConfigCase{"AnIncludeNeedsASpace", "default-server = a\n.include\tmissing.conf\ndefault-server = b\n", "a",
                   false},
        // Yes and no in the locale's own words too (the C locale's: anything that begins with y or n).
        ConfigCase{"TheLocalesYesIsTaken", "auto-connect-localhost = yup\ndefault-server = b\n", "b", true},
        ConfigCase{"AnythingElseIsNoYesOrNo", "default-server = a\nautospawn = 2\ndefault-server = b\n", "a", false},
        ConfigCase{"ANumberWithAVerticalTabEndsTheFile",
                   "default-server = a\nshm-size-bytes = \v5\ndefault-server = b\n", "a", false}),
    [](const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

TEST(ConfigFiles, AutoConnectDisplayIsRead) {
  const Folder folder;
  const std::string file = folder.write("client.conf", "auto-connect-display = on\n");
  Environment environment;
  environment.pulse_clientconfig = file.c_str();
  EXPECT_TRUE(read_config(environment).auto_connect_display);
  // The same path is written over, so the environment's pointer still names the file. The later
  // line must win for this flag as it does for default-server.
  folder.write("client.conf", "auto-connect-display = on\nauto-connect-display = no\n");
  EXPECT_FALSE(read_config(environment).auto_connect_display);
}

TEST(ConfigFiles, TheFolderBesideTheFileComesAfterItInTheOrderOfNames) {
  const Folder folder;
  const std::string file = folder.write("client.conf", "default-server = main\ncookie-file = /c\n");
  // Written before 10-a.conf, so a reader that took the files in the order they were made would
  // end with "a" and not "b".
  folder.write("client.conf.d/20-b.conf", "default-server = b\n");
  folder.write("client.conf.d/10-a.conf", "default-server = a\nauto-connect-localhost = yes\n");
  // The name sorts last, so if the .conf ending were not required this file would decide the
  // server.
  folder.write("client.conf.d/30-ignored.txt", "default-server = not a conf file\n");
  Environment environment;
  environment.pulse_clientconfig = file.c_str();
  const ClientConfig config = read_config(environment);
  EXPECT_STREQ(config.default_server.get(), "b");
  // No file in the folder sets a cookie, so the main file's stays: each file changes only the keys
  // it names.
  EXPECT_STREQ(config.cookie_file.get(), "/c");
  EXPECT_TRUE(config.auto_connect_localhost);
}

TEST(ConfigFiles, AnIncludeIsReadInPlaceAndCannotLoopForever) {
  const Folder folder;
  // The included names are relative and are found in the folder of the file that includes them.
  folder.write("more.conf", "default-server = included\n");
  folder.write("loop.conf", ".include loop.conf\n");
  const std::string file =
      folder.write("client.conf", "default-server = before\n.include more.conf\n.include loop.conf\n");
  Environment environment;
  environment.pulse_clientconfig = file.c_str();
  // Returning at all is half of the check, as loop.conf includes itself. The other half is that
  // the loop leaves the server set before it in place.
  EXPECT_STREQ(read_config(environment).default_server.get(), "included");
  folder.write("client.conf", ".include more.conf\ndefault-server = after\n");
  // An include takes effect where it stands, so a line after it overrides what it set.
  EXPECT_STREQ(read_config(environment).default_server.get(), "after");
}

// A file that includes itself ends there, as the client library's reading gives up where its descriptors run out;
// what came before holds, and the file's folder is read all the same.
TEST(ConfigFiles, AFileIncludingItselfEndsThere) {
  const Folder folder;
  const std::string file =
      folder.write("client.conf", "default-server = first\n.include client.conf\ndefault-server = last\n");
  Environment environment;
  environment.pulse_clientconfig = file.c_str();
  ClientConfig config = read_config(environment);
  // A loop is told apart from a chain that is merely too deep, which makes the configuration
  // unreadable in the next test.
  EXPECT_FALSE(config.unreadable);
  // Neither a second round nor the line after the include is read, or the result would be "last".
  EXPECT_STREQ(config.default_server.get(), "first");
  // This folder is made only after the first read, so the second read differs from it by the
  // folder alone.
  folder.write("client.conf.d/x.conf", "cookie-file = /c\n");
  config = read_config(environment);
  EXPECT_STREQ(config.default_server.get(), "first");
  EXPECT_STREQ(config.cookie_file.get(), "/c");
}

// Past a bound the configuration might still name a server, so it is unreadable, not empty.
TEST(ConfigFiles, PastABoundTheConfigurationIsUnreadable) {
  const Folder folder;
  Environment environment;
  // A chain of includes one deeper than the reader goes.
  for (int depth = 0; depth <= pulse_backend::kDeepestInclude; ++depth) {
    // The loop writes one file more than kDeepestInclude, each including the next. The last names
    // a file that is never written, so the result has to come from the depth and not from a
    // missing file.
    folder.write("chain" + std::to_string(depth) + ".conf", ".include chain" + std::to_string(depth + 1) + ".conf\n");
  }
  const std::string chain = folder.path("chain0.conf");
  environment.pulse_clientconfig = chain.c_str();
  EXPECT_TRUE(read_config(environment).unreadable) << "too deep";
  // More files than the reader reads, each small.
  std::string many;
  for (int i = 0; i < pulse_backend::kMostConfigFiles; ++i) {
    // There are kMostConfigFiles of these, and many.conf, which includes them, is the one that
    // goes over the bound.
    folder.write("small" + std::to_string(i) + ".conf", "autospawn = no\n");
    many += ".include small" + std::to_string(i) + ".conf\n";
  }
  const std::string file = folder.write("many.conf", many);
  environment.pulse_clientconfig = file.c_str();
  EXPECT_TRUE(read_config(environment).unreadable) << "too many files";
  // More bytes than the reader reads, in two files that each fit.
  const std::string half(pulse_backend::kMostConfigBytes / 2 + 1, '#');
  // The text is '#' throughout, so whichever piece of the long line is taken for a line of its own
  // is still a comment and does not end the file early.
  folder.write("half.conf", half);
  // Each half is one byte over half the bound, so only the two together exceed it. The include
  // stands after the first half, so that much has been read before the second file is opened.
  const std::string large = folder.write("large.conf", half + "\n.include half.conf\n");
  environment.pulse_clientconfig = large.c_str();
  EXPECT_TRUE(read_config(environment).unreadable) << "too many bytes";
  // Within every bound.
  const std::string fits = folder.write("fits.conf", ".include small0.conf\ndefault-server = fits\n");
  environment.pulse_clientconfig = fits.c_str();
  EXPECT_FALSE(read_config(environment).unreadable);
}

// What a fixture's file is: text, or something else in its place.
enum class Kind { kText, kFolder, kFifo, kLocked, kLink, kNullDeviceNode };

// What the text means depends on the kind: the contents for kText and the target for kLink. The
// other kinds ignore it.
struct FixtureFile {
  const char* path;  // inside the case's folder
  std::string text;  // "@" stands for the case's folder
  Kind kind;
};

FixtureFile text_file(const char* path, std::string text) { return FixtureFile{path, std::move(text), Kind::kText}; }
FixtureFile special(const char* path, Kind kind) { return FixtureFile{path, "", kind}; }
// The target goes to symlink as it stands: "@" is replaced only in the text of kText files.
FixtureFile link_to(const char* path, std::string target) { return FixtureFile{path, std::move(target), Kind::kLink}; }

// Where the configuration is looked for: the file PULSE_CLIENTCONFIG names (client.conf in the case's folder), or
// the user's, with the case's folder as the home.
enum class Lookup { kNamedFile, kHome };

// When unreadable is true the server is not compared, so the null in those rows says nothing about
// what was read before the reader gave up.
struct FileSetCase {
  const char* name;
  std::vector<FixtureFile> files;
  Lookup lookup;
  const char* default_server;  // null: none
  bool unreadable;
  bool needs_a_user = false;  // a file this user may not open: root opens every file
};

void PrintTo(const FileSetCase& c, std::ostream* os) { *os << c.name; }

std::string with_folder(std::string text, const std::string& folder) {
  // The search goes on behind the inserted folder, so an '@' in the folder's own name is not
  // replaced again. With the folder "/tmp/x", "@/a" becomes "/tmp/x/a" and the next search starts
  // at index 6.
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size())) {
    text.replace(at, 1, folder);
  }
  return text;
}

// Returns void because ASSERT_EQ and GTEST_SKIP leave the function with a plain return. That
// return ends only this function, not the test that called it.
void make(const Folder& folder, const FixtureFile& file) {
  switch (file.kind) {
    case Kind::kText:
      folder.write(file.path, with_folder(file.text, folder.path()));
      break;
    case Kind::kFolder:
      folder.make_folder(file.path);
      break;
    case Kind::kFifo:
      // Writing a file first makes the parent folders; it is then unlinked because mkfifo refuses
      // a name that is taken.
      folder.write(file.path, "");
      unlink(folder.path(file.path).c_str());
      ASSERT_EQ(mkfifo(folder.path(file.path).c_str(), 0600), 0);
      break;
    case Kind::kLocked:
      // The text names a server that no row expects, so a reader that got into the file would give
      // itself away.
      folder.write(file.path, "default-server = locked\n");
      chmod(folder.path(file.path).c_str(), 0);
      break;
    case Kind::kLink:
      folder.write(file.path, "");
      // symlink, like mkfifo, needs the name free while its parent folders exist.
      unlink(folder.path(file.path).c_str());
      ASSERT_EQ(symlink(file.text.c_str(), folder.path(file.path).c_str()), 0);
      break;
    case Kind::kNullDeviceNode:
      folder.write(file.path, "");
      unlink(folder.path(file.path).c_str());
      // Major 1, minor 3 is the null device on Linux, so the node is that device under a name of
      // the test's choosing. Making one takes privileges that even root may lack in a container,
      // hence the skip.
      if (mknod(folder.path(file.path).c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device node can be made here";
      }
      break;
  }
}

class ConfigFileSets : public testing::TestWithParam<FileSetCase> {};

TEST_P(ConfigFileSets, StopWhereTheClientLibraryStops) {
  const FileSetCase& c = GetParam();
  // Permission bits do not stop root, so a file with mode 0 would be read and the row would fail
  // for no fault of the reader.
  if (c.needs_a_user && getuid() == 0) GTEST_SKIP() << "root may open any file";
  const Folder folder;
  for (const FixtureFile& file : c.files) {
    make(folder, file);
    // A skip inside make() returns only from make(), so the test has to stop itself before it
    // reads an incomplete set of files.
    if (IsSkipped()) return;
  }
  // Declared outside the branch because the environment keeps only a pointer to its characters
  // until the configuration has been read.
  const std::string named = folder.path("client.conf");
  Environment environment;
  if (c.lookup == Lookup::kNamedFile) {
    environment.pulse_clientconfig = named.c_str();
  } else {
    // PULSE_CLIENTCONFIG stays unset, so the reader has to find the user's file under this home.
    environment.home = folder.path().c_str();
  }
  const ClientConfig config = read_config(environment);
  EXPECT_EQ(config.unreadable, c.unreadable);
  // An unreadable configuration is no answer, whatever it named before.
  if (c.unreadable) return;
  if (c.default_server == nullptr) {
    EXPECT_EQ(config.default_server.get(), nullptr);
  } else {
    EXPECT_STREQ(config.default_server.get(), c.default_server);
  }
}

// The server that comes out tells what the include did: "a" when it ended this file, "b" when
// reading went on after it.
constexpr const char* kIncludesBad = "default-server = a\n.include bad.conf\ndefault-server = b\n";

// The rows fall into groups. A bad line, a folder or a locked file ends the including files but
// keeps a server already named; with none named, a folder or a locked file leaves the
// configuration unreadable. A FIFO, or a device other than the null one, makes it unreadable even
// after "default-server = a". A missing file is simply passed over.
INSTANTIATE_TEST_SUITE_P(
    Includes, ConfigFileSets,
    testing::Values(
        FileSetCase{"ABadLineInAnIncludeEndsTheIncluder",
                    {text_file("client.conf", kIncludesBad), text_file("bad.conf", "bogus\n")}, Lookup::kNamedFile,
                    "a", false},
        FileSetCase{"AnUnknownKeyInAnIncludeEndsTheIncluder",
                    {text_file("client.conf", kIncludesBad), text_file("bad.conf", "no-such-key = 1\n")},
                    Lookup::kNamedFile, "a", false},
        FileSetCase{"ABadLineTwoIncludesDownEndsEveryIncluder",
                    {text_file("client.conf", kIncludesBad), text_file("bad.conf", ".include worse.conf\n"),
                     text_file("worse.conf", "bogus\n")},
                    Lookup::kNamedFile, "a", false},
        FileSetCase{"WhatAnIncludeSetsBeforeItsBadLineStays",
                    {text_file("client.conf", kIncludesBad), text_file("bad.conf", "default-server = c\nbogus\n")},
                    Lookup::kNamedFile, "c", false},
        FileSetCase{"AnIncludeOfAMissingFileIsPassedOver", {text_file("client.conf", kIncludesBad)},
                    Lookup::kNamedFile, "b", false},
        // procfs gives its files a size of 0; what they hold is read all the same, here a line the library rejects.
        FileSetCase{"AnIncludeOfAFileWhoseSizeSaysNothingIsRead",
                    {text_file("client.conf", "default-server = a\n.include /proc/self/stat\ndefault-server = b\n")},
                    Lookup::kNamedFile, "a", false},
        FileSetCase{"AnIncludeOfAFolderEndsTheIncluder",
                    {text_file("client.conf", kIncludesBad), special("bad.conf", Kind::kFolder)}, Lookup::kNamedFile,
                    "a", false},
        FileSetCase{"AnIncludeOfNothingNamesTheIncludersFolder",
                    {text_file("client.conf", "default-server = a\n.include \ndefault-server = b\n")},
                    Lookup::kNamedFile, "a", false},
        FileSetCase{"AnIncludeOfAFolderWithNoServerBeforeIsNoAnswer",
                    {text_file("client.conf", ".include bad.conf\ndefault-server = b\n"),
                     special("bad.conf", Kind::kFolder)},
                    Lookup::kNamedFile, nullptr, true},
        FileSetCase{"AnIncludeOfAFileNotToBeOpenedEndsTheIncluder",
                    {text_file("client.conf", kIncludesBad), special("bad.conf", Kind::kLocked)}, Lookup::kNamedFile,
                    "a", false, true},
        FileSetCase{"AnIncludeOfAFileNotToBeOpenedWithNoServerBeforeIsNoAnswer",
                    {text_file("client.conf", ".include bad.conf\n"), special("bad.conf", Kind::kLocked)},
                    Lookup::kNamedFile, nullptr, true, true},
        FileSetCase{"AnIncludeOfAFifoIsNoAnswer",
                    {text_file("client.conf", kIncludesBad), special("bad.conf", Kind::kFifo)}, Lookup::kNamedFile,
                    nullptr, true},
        FileSetCase{"AnIncludeOfADeviceIsNoAnswer",
                    {text_file("client.conf", "default-server = a\n.include /dev/zero\n")}, Lookup::kNamedFile,
                    nullptr, true},
        // The null device, the usual mask of a file, is an empty file wherever it stands; any other device is not.
        FileSetCase{"AnIncludeOfTheNullDeviceIsAnEmptyFile",
                    {text_file("client.conf", "default-server = a\n.include /dev/null\ndefault-server = b\n")},
                    Lookup::kNamedFile, "b", false},
        FileSetCase{"TheNullDeviceUnderAnotherNameIsAnEmptyFile",
                    {text_file("client.conf", "default-server = a\n.include masked.conf\ndefault-server = b\n"),
                     special("masked.conf", Kind::kNullDeviceNode)},
                    Lookup::kNamedFile, "b", false},
        FileSetCase{"ALinkToAnotherDeviceIsNoAnswer",
                    {text_file("client.conf", "default-server = a\n.include zero.conf\ndefault-server = b\n"),
                     link_to("zero.conf", "/dev/zero")},
                    Lookup::kNamedFile, nullptr, true},
        FileSetCase{"AnIncludedFilesFolderIsNotRead",
                    {text_file("client.conf", "default-server = a\n.include more.conf\n"),
                     text_file("more.conf", "default-server = b\n"), text_file("more.conf.d/x.conf", "bogus\n"),
                     text_file("more.conf.d/y.conf", "default-server = c\n")},
                    Lookup::kNamedFile, "b", false}),
    [](const testing::TestParamInfo<FileSetCase>& info) { return info.param.name; });

// The client.conf.d folder is read however the main file ended, and a bad line inside it ends only
// its own file. A folder standing where a file should be matters only if no server is named
// anywhere, while a FIFO spoils the result even when the main file has named one.
INSTANTIATE_TEST_SUITE_P(
    Folders, ConfigFileSets,
    testing::Values(
        FileSetCase{"TheFolderIsReadAfterABadLine",
                    {text_file("client.conf", "default-server = a\nbogus\n"),
                     text_file("client.conf.d/x.conf", "default-server = c\n")},
                    Lookup::kNamedFile, "c", false},
        FileSetCase{"TheFolderIsReadAfterABadInclude",
                    {text_file("client.conf", kIncludesBad), text_file("bad.conf", "bogus\n"),
                     text_file("client.conf.d/x.conf", "default-server = c\n")},
                    Lookup::kNamedFile, "c", false},
        FileSetCase{"ABadLineInTheFolderEndsThatFileAlone",
                    {text_file("client.conf", ""), text_file("client.conf.d/1.conf", "default-server = c\nbogus\nd=1\n"),
                     text_file("client.conf.d/2.conf", "autospawn = no\n")},
                    Lookup::kNamedFile, "c", false},
        FileSetCase{"AFolderInTheFolderIsPassedOverWhenAServerIsNamed",
                    {text_file("client.conf", "default-server = a\n"), special("client.conf.d/x.conf", Kind::kFolder)},
                    Lookup::kNamedFile, "a", false},
        FileSetCase{"AFolderInTheFolderWithNoServerIsNoAnswer",
                    {text_file("client.conf", ""), special("client.conf.d/x.conf", Kind::kFolder)},
                    Lookup::kNamedFile, nullptr, true},
        FileSetCase{"AFolderInPlaceOfTheFileHasItsFolderRead",
                    {special("client.conf", Kind::kFolder), text_file("client.conf.d/x.conf", "default-server = c\n")},
                    Lookup::kNamedFile, "c", false},
        FileSetCase{"AFolderInPlaceOfTheFileAloneIsNoAnswer", {special("client.conf", Kind::kFolder)},
                    Lookup::kNamedFile, nullptr, true},
        FileSetCase{"ANullDeviceInTheFolderIsAnEmptyFile",
                    {text_file("client.conf", ""), link_to("client.conf.d/00.conf", "/dev/null"),
                     text_file("client.conf.d/01.conf", "default-server = c\n")},
                    Lookup::kNamedFile, "c", false},
        FileSetCase{"TheNullDeviceInPlaceOfTheFileHasItsFolderRead",
                    {link_to("client.conf", "/dev/null"), text_file("client.conf.d/x.conf", "default-server = c\n")},
                    Lookup::kNamedFile, "c", false},
        FileSetCase{"AFifoInTheFolderIsNoAnswer",
                    {text_file("client.conf", "default-server = a\n"), special("client.conf.d/x.conf", Kind::kFifo)},
                    Lookup::kNamedFile, nullptr, true}),
    [](const testing::TestParamInfo<FileSetCase>& info) { return info.param.name; });

// The legacy and the current file are alternatives and are not merged. A legacy file that can't be
// opened hands over to the current one, but a legacy folder counts as the user's file: the result
// is then unreadable or comes from the folder beside it, never the current file's "c".
INSTANTIATE_TEST_SUITE_P(
    UsersFiles, ConfigFileSets,
    testing::Values(
        FileSetCase{"AFolderInPlaceOfTheUsersFileIsNoAnswer", {special(".config/pulse/client.conf", Kind::kFolder)},
                    Lookup::kHome, nullptr, true},
        FileSetCase{"AFifoInPlaceOfTheUsersFileIsNoAnswer", {special(".config/pulse/client.conf", Kind::kFifo)},
                    Lookup::kHome, nullptr, true},
        FileSetCase{"TheNullDeviceInPlaceOfTheUsersFileIsAnEmptyFile",
                    {link_to(".config/pulse/client.conf", "/dev/null")}, Lookup::kHome, nullptr, false},
        FileSetCase{"AUsersFileNotToBeOpenedIsNoAnswer", {special(".config/pulse/client.conf", Kind::kLocked)},
                    Lookup::kHome, nullptr, true, true},
        // The library's open of the legacy file fails, so it turns to the current one.
        FileSetCase{"ALegacyFileNotToBeOpenedLeavesTheCurrentOne",
                    {special(".pulse/client.conf", Kind::kLocked),
                     text_file(".config/pulse/client.conf", "default-server = c\n")},
                    Lookup::kHome, "c", false, true},
        // The library's open of a folder succeeds: the legacy file is the user's, and the current one is not read.
        FileSetCase{"ALegacyFolderIsTheUsersFile",
                    {special(".pulse/client.conf", Kind::kFolder),
                     text_file(".config/pulse/client.conf", "default-server = c\n")},
                    Lookup::kHome, nullptr, true},
        FileSetCase{"ALegacyFolderHasItsFolderRead",
                    {special(".pulse/client.conf", Kind::kFolder),
                     text_file(".pulse/client.conf.d/x.conf", "default-server = d\n"),
                     text_file(".config/pulse/client.conf", "default-server = c\n")},
                    Lookup::kHome, "d", false}),
    [](const testing::TestParamInfo<FileSetCase>& info) { return info.param.name; });

// The bounds, at each and one past it, in the numbers the reader promises (8 files deep, 64 files, 1 MiB).
enum class Bound { kDepth, kFiles, kBytes };

struct BoundCase {
  const char* name;
  Bound bound;
  // The file that is read first is included in the count, as is its text in the bytes.
  std::size_t amount;  // files deep, files in all, or bytes in all
  bool unreadable;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

// Lines of comment that add up to `bytes` bytes exactly, each short enough to be one piece for the library.
std::string comment_lines(std::size_t bytes) {
  std::string text;
  while (bytes - text.size() > 1000) text += "#" + std::string(998, 'x') + "\n";
  // The loop above adds lines of exactly 1000 bytes ('#', 998 letters, line end) while more than
  // 1000 are wanted, so 1 to 1000 remain, or none when none were asked for. For 2500 bytes there
  // are two such lines and a rest of 500.
  const std::size_t rest = bytes - text.size();
  // A comment line takes at least two bytes, '#' and the line end, so a rest of one byte has to be
  // an empty line; rest - 2 would wrap around there.
  if (rest > 0) text += rest == 1 ? "\n" : "#" + std::string(rest - 2, 'x') + "\n";
  return text;
}

// Writes the files for a case; the first, named by the return value, is the one to read.
std::string write_bound_case(const Folder& folder, const BoundCase& c) {
  // This server is named nowhere else, so finding it shows that the reader got as far as this
  // line.
  const std::string last = "default-server = reached\n";
  switch (c.bound) {
    case Bound::kDepth:
      // Only the files before the last include another: for a depth of 8, chain1 to chain7 do, and
      // chain8 holds the server. The server is thus found only by going down the whole way.
      for (std::size_t depth = 1; depth < c.amount; ++depth) {
        folder.write("chain" + std::to_string(depth) + ".conf",
                     ".include chain" + std::to_string(depth + 1) + ".conf\n");
      }
      folder.write("chain" + std::to_string(c.amount) + ".conf", last);
      return folder.path("chain1.conf");
    case Bound::kFiles: {
      std::string includes;
      // Counting starts at 2 because many.conf is itself the first file: 64 files are many.conf
      // and 63 small ones.
      for (std::size_t i = 2; i <= c.amount; ++i) {
        folder.write("small" + std::to_string(i) + ".conf", "autospawn = no\n");
        includes += ".include small" + std::to_string(i) + ".conf\n";
      }
      return folder.write("many.conf", includes + last);
    }
    case Bound::kBytes: {
      // Both lines come before the filler, so rest.conf is read in full and the server is set
      // before the rest of this file is gone through.
      const std::string head = ".include rest.conf\n" + last;
      folder.write("rest.conf", comment_lines(c.amount / 2));
      // The head's own 44 bytes are taken off the filler, so the two files add up to the amount
      // exactly. For 1048576 bytes rest.conf has 524288 and this file 44 + 524244. The subtraction
      // also gives an odd byte to this file.
      return folder.write("large.conf", head + comment_lines(c.amount - c.amount / 2 - head.size()));
    }
  }
  // Each bound returns from its own case, so this only gives the function an end after the switch.
  return std::string();
}

class ConfigBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(ConfigBounds, HoldAtTheBoundAndNotPastIt) {
  const BoundCase& c = GetParam();
  const Folder folder;
  const std::string first = write_bound_case(folder, c);
  Environment environment;
  environment.pulse_clientconfig = first.c_str();
  const ClientConfig config = read_config(environment);
  EXPECT_EQ(config.unreadable, c.unreadable);
  if (!c.unreadable) {
    // Being readable is not enough at the bound: a reader that stopped early without saying so
    // would miss this server.
    EXPECT_STREQ(config.default_server.get(), "reached");
  }
}

// The amounts are plain numbers and not the reader's constants, so changing a constant makes a row
// fail here, while the earlier test of the bounds would move along with it.
INSTANTIATE_TEST_SUITE_P(Limits, ConfigBounds,
                         testing::Values(BoundCase{"EightFilesDeep", Bound::kDepth, 8, false},
                                         BoundCase{"NineFilesDeep", Bound::kDepth, 9, true},
                                         BoundCase{"SixtyFourFiles", Bound::kFiles, 64, false},
                                         BoundCase{"SixtyFiveFiles", Bound::kFiles, 65, true},
                                         BoundCase{"OneMebibyte", Bound::kBytes, 1024 * 1024, false},
                                         BoundCase{"OneMebibyteAndAByte", Bound::kBytes, 1024 * 1024 + 1, true}),
                         [](const testing::TestParamInfo<BoundCase>& info) { return info.param.name; });

TEST(ConfigFiles, TheNamedFileAloneCountsEvenWhenItIsMissing) {
  const Folder home;
  home.write(".config/pulse/client.conf", "default-server = the users\n");
  Environment environment;
  environment.home = home.path().c_str();
  // Shows first that the user's file is found, so that the null below can't come from a file in
  // the wrong place.
  EXPECT_STREQ(read_config(environment).default_server.get(), "the users");
  const std::string missing = home.path("missing.conf");
  environment.pulse_clientconfig = missing.c_str();
  // A named file that is missing does not send the reader back to the user's file, although HOME
  // still leads there.
  EXPECT_EQ(read_config(environment).default_server.get(), nullptr);
}

TEST(ConfigFiles, TheLegacyUserFileComesBeforeTheNewOne) {
  const Folder home;
  // Both files are valid and name different servers, so the result shows which one was chosen.
  home.write(".config/pulse/client.conf", "default-server = new\n");
  home.write(".pulse/client.conf", "default-server = legacy\n");
  Environment environment;
  environment.home = home.path().c_str();
  EXPECT_STREQ(read_config(environment).default_server.get(), "legacy");
}

TEST(ConfigFiles, WhatIsNoRegularFileIsNotRead) {
  const Folder folder;
  const std::string fifo = folder.path("fifo");
  // Nothing ever writes to this FIFO, so a reader that opened it in the ordinary blocking way
  // would hang the test here instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Environment environment;
  environment.pulse_clientconfig = fifo.c_str();
  EXPECT_EQ(read_config(environment).default_server.get(), nullptr);
  // Now the path is the folder itself, which can be opened but has no bytes to read.
  environment.pulse_clientconfig = folder.path().c_str();
  EXPECT_EQ(read_config(environment).default_server.get(), nullptr);
}

// One letter repeated throughout marks the source a cookie came from and lets the check below spot
// a mixture of two.
std::string cookie_text(char fill, std::size_t length = pulse_protocol::kCookieLength) {
  return std::string(length, fill);
}

// Reduces a loaded cookie to the letter that names its source. Bytes that are not all equal give
// '?', so a partly overwritten cookie can't pass for a whole one.
char first_cookie_byte(const Environment& environment, const ClientConfig& config, bool* found) {
  std::uint8_t cookie[pulse_protocol::kCookieLength];
  // The fill is neither zero nor a letter the tests use, so a load that left the buffer untouched
  // would come back as 0x55.
  std::memset(cookie, 0x55, sizeof cookie);
  const pulse_backend::UserFolders folders = pulse_backend::UserFolders::of(environment);
  *found = pulse_backend::ServerSearch(environment, config, folders).load_cookie(cookie);
  for (std::uint8_t byte : cookie) {
    if (byte != cookie[0]) return '?';  // a cookie from two sources, or cut short
  }
  return static_cast<char>(cookie[0]);
}

// The sources are added from the last in the order to the first, and the earlier ones stay in
// place, so each new one has to win over all those already there.
TEST(Cookie, FromTheFirstSourceThatHasAWholeOne) {
  const Folder home;
  Environment environment;
  environment.home = home.path().c_str();
  ClientConfig config;
  bool found = false;
  // With no source the buffer is cleared and not left as it was: the fill of 0x55 has become
  // zeros, while found says that there was no cookie.
  EXPECT_EQ(first_cookie_byte(environment, config, &found), '\0');
  EXPECT_FALSE(found);

  home.write(".pulse-cookie", cookie_text('d'));
  EXPECT_EQ(first_cookie_byte(environment, config, &found), 'd');
  EXPECT_TRUE(found);
  home.write(".config/pulse/cookie", cookie_text('c'));
  EXPECT_EQ(first_cookie_byte(environment, config, &found), 'c');
  // A file longer than a cookie serves as well: its first kCookieLength bytes are taken, and the
  // text after them must not show.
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
  // The only cookie lies under XDG_CONFIG_HOME's pulse folder. The home folder is empty, so no
  // default source can stand in for it.
  config_home.write("pulse/my-cookie", cookie_text('r'));
  Environment environment;
  environment.home = home.path().c_str();
  environment.xdg_config_home = config_home.path().c_str();
  // Taken from the working directory this name would find nothing, and the result would be a zero
  // byte instead of 'r'.
  environment.pulse_cookie = "my-cookie";
  bool found = false;
  EXPECT_EQ(first_cookie_byte(environment, ClientConfig(), &found), 'r');
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tonmar_test
