/*
 * Tests component ownership and the handling of exceptions that come out of component handlers. A
 * Probe records its creation, destruction handler and destructor in a log that belongs to the
 * fixture, so the order of a whole teardown can be compared as a list of strings. Errors thrown in
 * the creation and destruction handlers go to the application exception hook, which ComponentTest
 * replaces with a recorder. ApplicationHookTest starts from the default handler instead and
 * watches stderr and the report sink. Handler and sink are global, so both fixtures reset them in
 * TearDown.
 */
#include "platform/vcl/Classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A data module that writes what happens to it into a shared log.
class Probe : public TDataModule {
 public:
  // Selects the handler that throws and what it throws: kCreate and kDestroy an EConvertError,
  // kAbortOnCreate an EAbort during creation.
  enum Fail { kNone, kCreate, kDestroy, kAbortOnCreate };
  Probe(TComponent* owner, std::string name, Log* log, Fail fail = kNone)
      : TDataModule(owner), log_(log), fail_(fail) {
    // Set in the constructor because the creation handler already logs Name(); that handler runs
    // after construction, when the override can be reached.
    SetName(std::move(name));
  }
  // The handler writes "destroy" while the object is still whole; this line follows when the
  // destructor runs, so the log keeps the two stages apart.
  ~Probe() override { log_->push_back("delete " + Name()); }

  std::function<void()> onDestroy;  // extra work inside the destruction handler
  bool created = false;

 protected:
  void DataModuleCreate() override {
    log_->push_back("create " + Name());
    if (fail_ == kCreate) throw EConvertError("create failed in " + Name());
    if (fail_ == kAbortOnCreate) throw EAbort();
    created = true;
  }
  void DataModuleDestroy() override {
    log_->push_back("destroy " + Name() + (Destroying() ? "" : " (not destroying)"));
    if (onDestroy) onDestroy();
    if (fail_ == kDestroy) throw EConvertError("destroy failed in " + Name());
  }

 private:
  Log* log_;
  Fail fail_;
};

// Installs a recording application handler for each test and restores the
// defaults afterwards.
class ComponentTest : public testing::Test {
 protected:
  void SetUp() override {
    SetApplicationExceptionHandler([this](const std::exception& e) {
      reports.push_back(ExceptionClassName(e) + ": " + e.what());
    });
  }
  // The handler captures the fixture, and a test may have left a sink that refers to its own
  // local, so neither may outlive the test.
  void TearDown() override {
    SetApplicationExceptionHandler({});
    SetExceptionReportSink({});
  }

  Log log;
  std::vector<std::string> reports;
};

TEST_F(ComponentTest, OwnerFreesChildrenNewestFirstWithEachHandlerOnce) {
  auto owner = CreateOwnerless<Probe>("owner", &log);
  Create<Probe>(owner.get(), "a", &log);
  auto* b = Create<Probe>(owner.get(), "b", &log);
  Create<Probe>(b, "b1", &log);
  Create<Probe>(owner.get(), "c", &log);
  EXPECT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(b->Owner(), owner.get());
  log.clear();

  owner.reset();
  // A component logs both its own lines before its children go: the destructor body of Probe runs
  // first and the base class then frees what is owned. That is why b1 comes after "delete b" and
  // still before a.
  const Log expected = {
      "destroy owner", "delete owner",  //
      "destroy c",     "delete c",      //
      "destroy b",     "delete b",     "destroy b1", "delete b1",  //
      "destroy a",     "delete a",
  };
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ComponentTest, ComponentFreedOnItsOwnLeavesItsOwner) {
  auto owner = CreateOwnerless<Probe>("owner", &log);
  auto* a = Create<Probe>(owner.get(), "a", &log);
  auto* b = Create<Probe>(owner.get(), "b", &log);
  {
    ComponentPtr<Probe> c(Create<Probe>(owner.get(), "c", &log));
  }
  FreeComponent(a);
  FreeComponent(nullptr);
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), b);
  EXPECT_EQ(owner->FindComponent("a"), nullptr);

  owner.reset();
  // owner.reset() must find only b left; an entry kept for a or c would free it a second time.
  for (const char* name : {"a", "b", "c"})
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("destroy ") + name), 1) << name;
}

TEST_F(ComponentTest, DestructionHandlerMayFreeASibling) {
  auto owner = CreateOwnerless<Probe>("owner", &log);
  Create<Probe>(owner.get(), "a", &log);
  auto* b = Create<Probe>(owner.get(), "b", &log);
  auto* c = Create<Probe>(owner.get(), "c", &log);
  // While c is being freed as the newest child, its handler frees b, the next in line. The owner
  // has to notice that b is gone and go on with a.
  c->onDestroy = [b] { FreeComponent(b); };
  log.clear();

  owner.reset();
  const Log expected = {"destroy owner", "delete owner", "destroy c", "destroy b",
                        "delete b",      "delete c",     "destroy a", "delete a"};
  EXPECT_EQ(log, expected);
}

TEST_F(ComponentTest, FreeingItselfFromItsHandlerRunsTheHandlerOnce) {
  auto* p = Create<Probe>(nullptr, "self", &log);
  // The nested FreeComponent arrives while p is already being destroyed and must do nothing, or
  // the handler would call itself again.
  p->onDestroy = [p] { FreeComponent(p); };
  FreeComponent(p);
  EXPECT_EQ(std::count(log.begin(), log.end(), "destroy self"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "delete self"), 1);
}

TEST_F(ComponentTest, FindComponentIgnoresCase) {
  auto owner = CreateOwnerless<TDataModule>();
  auto* q = Create<TComponent>(owner.get());
  q->SetName("oqKontrahC");
  auto* u = Create<TComponent>(owner.get());
  u->SetName("ŁódźQuery");
  Create<TComponent>(owner.get());  // unnamed

  EXPECT_EQ(owner->FindComponent("OQKONTRAHC"), q);
  EXPECT_EQ(owner->FindComponent("łÓDŹquery"), u);
  EXPECT_EQ(owner->FindComponent("oqKontrah"), nullptr);
  // An empty name finds nothing, although the owner holds an unnamed component.
  EXPECT_EQ(owner->FindComponent(""), nullptr);
}

TEST_F(ComponentTest, CreationHandlerErrorGoesToTheHookAndConstructionCompletes) {
  auto owner = CreateOwnerless<Probe>("owner", &log);
  auto* p = Create<Probe>(owner.get(), "worker", &log, Probe::kCreate);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->created);
  EXPECT_EQ(owner->FindComponent("worker"), p);
  EXPECT_EQ(reports, std::vector<std::string>{"EConvertError: create failed in worker"});

  // The half-created module is freed normally later on.
  owner.reset();
  EXPECT_EQ(std::count(log.begin(), log.end(), "destroy worker"), 1);
}

TEST_F(ComponentTest, DestructionHandlerErrorGoesToTheHookAndFreeingGoesOn) {
  auto owner = CreateOwnerless<Probe>("owner", &log);
  Create<Probe>(owner.get(), "a", &log);
  Create<Probe>(owner.get(), "b", &log, Probe::kDestroy);
  owner.reset();
  EXPECT_EQ(reports, std::vector<std::string>{"EConvertError: destroy failed in b"});
  EXPECT_NE(std::find(log.begin(), log.end(), "delete b"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "delete a"), log.end());
}

TEST_F(ComponentTest, AbortInAHandlerIsSilent) {
  // The recording handler from SetUp is active here, so an EAbort is dropped before even a custom
  // handler sees it.
  auto p = CreateOwnerless<Probe>("quiet", &log, Probe::kAbortOnCreate);
  EXPECT_TRUE(reports.empty());

  // Also the default handler says nothing and files nothing.
  SetApplicationExceptionHandler({});
  int filed = 0;
  SetExceptionReportSink([&filed](const std::string&, const std::exception&) { ++filed; });
  testing::internal::CaptureStderr();
  auto q = CreateOwnerless<Probe>("quiet2", &log, Probe::kAbortOnCreate);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(filed, 0);
}

// A plain component whose after-construction step fails: Create frees it and
// lets the error through, and the owner keeps no dangling entry.
class FailingComponent : public TComponent {
 public:
  FailingComponent(TComponent* owner, bool* deleted) : TComponent(owner), deleted_(deleted) {}
  ~FailingComponent() override { *deleted_ = true; }
  void AfterConstruction() override { throw std::runtime_error("no"); }

 private:
  bool* deleted_;
};

TEST_F(ComponentTest, FailedPlainComponentIsFreedAndTheErrorPropagates) {
  auto owner = CreateOwnerless<TComponent>();
  bool deleted = false;
  // AfterConstruction throws once the constructor is done, so Create has to delete the object
  // itself; its destructor sets the flag and the owner's list ends up empty. Unlike a data
  // module's handler error, this one reaches the caller.
  EXPECT_THROW(Create<FailingComponent>(owner.get(), &deleted), std::runtime_error);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(owner->ComponentCount(), 0);
}

// ------------------------------------------------- application exception hook

class ApplicationHookTest : public testing::Test {
 protected:
  void SetUp() override {
    SetApplicationExceptionHandler({});
    SetExceptionReportSink([this](const std::string& caller, const std::exception& e) {
      filed.push_back(caller + "|" + ExceptionClassName(e) + "|" + e.what());
    });
  }
  void TearDown() override {
    SetApplicationExceptionHandler({});
    SetExceptionReportSink({});
  }

  // Throws `raise` and hands it to the hook; returns what went to stderr.
  template <class F>
  std::string Report(F raise) {
    testing::internal::CaptureStderr();
    try {
      raise();
    } catch (...) {
      // Has to be called inside the catch block: it takes no argument and works on the exception
      // being handled.
      HandleApplicationException();
    }
    return testing::internal::GetCapturedStderr();
  }

  std::vector<std::string> filed;
};

TEST_F(ApplicationHookTest, DefaultWritesClassAndMessageAndFilesTheReport) {
  struct Case {
    std::function<void()> raise;
    const char* stderrText;
    const char* filedText;
  };
  const Case cases[] = {
      {[] { throw EConvertError("bad value"); }, "EConvertError: bad value\n",
       "Application|EConvertError|bad value"},
      {[] { throw std::runtime_error("lost"); }, "std::runtime_error: lost\n",
       "Application|std::runtime_error|lost"},
      {[] { throw 42; }, "Exception: Unknown exception\n", "Application|Exception|Unknown exception"},
  };
  for (const Case& c : cases) {
    filed.clear();
    EXPECT_EQ(Report(c.raise), c.stderrText);
    EXPECT_EQ(filed, std::vector<std::string>{c.filedText});
  }
}

TEST_F(ApplicationHookTest, FailingHandlerOrSinkNeverEscapes) {
  // stderr still gets its line although the sink throws, and the sink's own error stays inside the
  // hook.
  SetExceptionReportSink([](const std::string&, const std::exception&) { throw std::runtime_error("disk full"); });
  EXPECT_EQ(Report([] { throw Exception("first"); }), "Exception: first\n");

  // A custom handler that fails leaves the report to the default.
  SetExceptionReportSink({});
  SetApplicationExceptionHandler([](const std::exception&) { throw 1; });
  EXPECT_EQ(Report([] { throw Exception("second"); }), "Exception: second\n");
}

TEST_F(ApplicationHookTest, CustomHandlerReplacesTheDefault) {
  std::vector<std::string> seen;
  SetApplicationExceptionHandler([&seen](const std::exception& e) { seen.push_back(e.what()); });
  EXPECT_EQ(Report([] { throw Exception("mine"); }), "");
  EXPECT_EQ(seen, std::vector<std::string>{"mine"});
  EXPECT_TRUE(filed.empty());
}

TEST_F(ApplicationHookTest, NothingInFlightIsANoOp) {
  testing::internal::CaptureStderr();
  HandleApplicationException();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(filed.empty());
}

}  // namespace
