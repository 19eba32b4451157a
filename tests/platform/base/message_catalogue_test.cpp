#include "platform/base/message_catalogue.h"

#include <gtest/gtest.h>

namespace qdx {
namespace {

// Golden texts as users see them from each reader of the catalogue.
TEST(MessageCatalogue, TextsOfEachReader) {
  EXPECT_EQ(systemMessage(ERROR_FILE_NOT_FOUND), u"The system cannot find the file specified.");
  EXPECT_EQ(systemMessage(ERROR_ACCESS_DENIED), u"Access is denied.");
  EXPECT_EQ(systemMessage(99999), u"Unknown error (99999).");

  EXPECT_EQ(registryMessage(ERROR_FILE_NOT_FOUND),
            u"The system was unable to find the specified registry key or value.");
  EXPECT_EQ(registryMessage(ERROR_MORE_DATA), u"More data is available.");
  EXPECT_EQ(registryMessage(ERROR_REGISTRY_IO_FAILED),
            u"An I/O operation initiated by the registry failed.");
  EXPECT_EQ(registryMessage(4242), u"Registry error 4242.");
  EXPECT_EQ(registryMessage(-7), u"Registry error -7.");

  EXPECT_EQ(hresultMessage(E_FAIL), u"Unspecified error.");
  EXPECT_EQ(hresultMessage(DISP_E_TYPEMISMATCH), u"Type mismatch.");
  EXPECT_EQ(hresultMessage(static_cast<HRESULT>(0x80041234)), u"Error 0x80041234");

  // A code the platform defines but the catalogue has no text for.
  EXPECT_FALSE(hasSystemMessage(14080));
  EXPECT_TRUE(hasSystemMessage(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(unknownErrorMessage(14080), u"Unknown error 0x00003700");

  // Storage words every text as a sentence, and names the file where the HRESULT's text
  // leaves a placeholder.
  EXPECT_EQ(hresultMessage(STG_E_FILENOTFOUND), u"%1 could not be found.");
  EXPECT_EQ(storageMessage(STG_E_FILENOTFOUND), u"The file could not be found.");
  EXPECT_EQ(storageMessage(E_UNEXPECTED), u"Catastrophic failure.");
  EXPECT_EQ(storageMessage(E_OUTOFMEMORY),
            u"Not enough memory resources are available to complete this operation.");
  EXPECT_EQ(storageMessage(static_cast<HRESULT>(0x80041234)), u"Error 0x80041234.");
}

}  // namespace
}  // namespace qdx
