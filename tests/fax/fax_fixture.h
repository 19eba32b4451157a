// What the fax tests share: a COM apartment with both fax plug-ins and the fax
// stand-ins registered, documents to fax, the providers, and the spool's jobs.
#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/runtime.h"
#include "typelibs/qdxfaxw.h"

namespace qdx::fax::test {

class FaxFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // A file to fax, with some content.
  std::filesystem::path document(const std::string& name = "letter.pdf");
  ComPtr<faxw::IFaxProvider> provider(const CLSID& clsid);
  // A document of the provider for file, with a recipient and a sender.
  ComPtr<faxw::IFaxDoc> faxDocument(faxw::IFaxProvider& provider,
                                    const std::filesystem::path& file);
  // The spool's job folders, oldest first.
  static std::vector<std::filesystem::path> jobs();
  static QJsonObject metadata(const std::filesystem::path& job);

  ComApartment apartment;
  std::filesystem::path dir;
};

// The fax error number of a failed call and its error info's text.
struct FaxFailure {
  int number = 0;
  std::u16string message;
};
FaxFailure lastFailure(HRESULT hr);

void putText(faxw::IFaxDoc& doc, HRESULT (STDMETHODCALLTYPE faxw::IFaxDoc::*put)(BSTR),
             std::u16string_view text);
const CLSID& winFaxClsid();

}  // namespace qdx::fax::test
