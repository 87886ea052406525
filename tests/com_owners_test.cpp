// The binding's owner of one interface reference releases each reference it took over exactly once: the one it
// held when it takes over another, and the last when it goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "endpoint/com_owners.h"

namespace tonmar_test {
namespace {

// An interface that logs its releases by name.
class Logged final : public IUnknown {
 public:
  Logged(const char* name, std::vector<std::string>* log) : name_(name), log_(log) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override {
    log_->push_back(name_);
    return 0;
  }

 private:
  const char* name_;
  std::vector<std::string>* log_;
};

TEST(ComRef, ReleasesWhatItHeldWhenItTakesOverAnother) {
  std::vector<std::string> log;
  Logged first("first", &log);
  Logged second("second", &log);
  {
    tonmar::ComRef<IUnknown> owner;
    owner.attach(&first);
    EXPECT_TRUE(log.empty());
    owner.attach(&second);
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    EXPECT_EQ(owner.get(), &second);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST(ComRef, AnEmptyOwnerReleasesNothing) {
  std::vector<std::string> log;
  Logged only("only", &log);
  {
    tonmar::ComRef<IUnknown> owner;
    owner.attach(nullptr);
    owner.attach(&only);
  }
  EXPECT_EQ(log, std::vector<std::string>{"only"});
}

}  // namespace
}  // namespace tonmar_test
