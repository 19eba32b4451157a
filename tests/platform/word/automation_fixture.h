// The Word stand-in as the merge engine meets it: registered with qdxregsvr,
// created as "Word.Application" through COM and driven only through IDispatch by
// name, with named arguments where the engine passes them. Shared by the
// automation tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "tests/common/test_support.h"

namespace qdx::word::test {

struct AutomationFailure : std::runtime_error {
  AutomationFailure(HRESULT hr, const std::string& text)
      : std::runtime_error(text + " (" + std::to_string(hr) + ")"), scode(hr), description(text) {}
  HRESULT scode;
  std::string description;
};

// A late-bound caller, as a script or the engine's late-bound calls are.
class Late {
 public:
  explicit Late(ComPtr<IDispatch> d) : m_d(std::move(d)) {}
  explicit Late(const Variant& v) : m_d(v) {}
  IDispatch* get() const { return m_d.dispatch(); }

  Variant call(const char16_t* name, std::vector<Variant> positional = {},
               std::vector<std::pair<const char16_t*, Variant>> named = {},
               WORD flags = DISPATCH_METHOD) {
    std::vector<NamedArg> args;
    for (auto& [n, v] : named) args.push_back({n, std::move(v)});
    return failing([&] { return m_d.invoke(name, flags, std::move(positional), std::move(args)); });
  }
  Variant prop(const char16_t* name, std::vector<Variant> args = {}) {
    return call(name, std::move(args), {}, DISPATCH_PROPERTYGET | DISPATCH_METHOD);
  }
  Late obj(const char16_t* name, std::vector<Variant> args = {}) {
    return Late(prop(name, std::move(args)));
  }
  void set(const char16_t* name, Variant value) {
    failing([&] {
      m_d.put(name, std::move(value));
      return Variant();
    });
  }

 private:
  template <typename F>
  static Variant failing(F&& f) {
    try {
      return f();
    } catch (const ComError& e) {
      throw AutomationFailure(e.hr(), utf16ToUtf8(e.description()));
    }
  }

  LateBound m_d;
};

inline std::u16string u16(const std::filesystem::path& p) {
  return utf8ToUtf16(p.string());
}

class WordAutomation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(apartment.result(), S_OK);
    std::string out;
    ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "qdxword.so", &out), 0) << out;
    word.emplace(createInstanceByName(u"Word.Application").query<IDispatch>());
  }
  void TearDown() override {
    if (word) word->call(u"Quit", {}, {{u"SaveChanges", Variant(false)}});
  }

  // Documents.Open the way the engine opens a file.
  Late open(const std::filesystem::path& file, int format) {
    return Late(word->obj(u"Documents")
                    .call(u"Open", {},
                          {{u"FileName", Variant(u16(file))},
                           {u"ConfirmConversions", Variant(false)},
                           {u"ReadOnly", Variant(false)},
                           {u"AddToRecentFiles", Variant(false)},
                           {u"PasswordDocument", Variant(u"")},
                           {u"PasswordTemplate", Variant(u"")},
                           {u"Revert", Variant(false)},
                           {u"WritePasswordDocument", Variant(u"")},
                           {u"WritePasswordTemplate", Variant(u"")},
                           {u"Format", Variant(format)}}));
  }

  ComApartment apartment;
  std::optional<Late> word;
  std::filesystem::path dir = qdx::test::makeTempDir("auto");
};

}  // namespace qdx::word::test
