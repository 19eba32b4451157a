// The libraries register their streamed classes (the transfers, their payloads, the
// cookies; the user-interface library's attachment list too) when they start, each its
// own copies beside the program's, so that a transfer object streamed by one side reads
// back by class name in the library; unloading a library takes its classes out.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/com/classfactory.h"
#include "platform/vcl/filer_reader.h"
#include "platform/vcl/filer_writer.h"
#include "platform/win/files.h"
#include "shared/transfer.h"
#include "shared/unique_keys_transfer.h"
#include "tests/common/test_support.h"
#include "typelibs/qdxmmenginew.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::test {
namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

struct Library {
  const char* file;
  CLSID clsid;  // a class whose factory starts the library
  std::vector<std::string> classes;
};

// A transfer streamed by this program, with a payload that reaches every level.
std::vector<std::uint8_t> streamedTransfer() {
  THTTPUniqueKeysTransfer transfer;
  transfer.SetConnectionString(u"http://crm.example.test/crm/other.aspx");
  transfer.Cookies().assignCookies([] {
    TCookies cookies;
    TCookie& c = cookies.Add();
    c.Name = u"ASP.NET_SessionId";
    c.Value = u"abc";
    return cookies;
  }());
  transfer.Payload.BaseKeyCode = u"Q1";
  transfer.Payload.KeyGenSiteCode = u"SITE";
  transfer.Payload.UserID = u"ADMIN";
  TGenerateKeysRequest& request = transfer.Payload.GenerateKeysRequests.Add();
  request.HowMany = 3;
  request.KeyType = idActivity;
  request.UniqueKeys.Add().Key = "QKEY1";
  return vcl::WriteComponentToBytes(transfer);
}

TEST(LibraryStreamClassesTest, AStartedLibraryReadsStreamedTransfersWithItsOwnClasses) {
  RegisterTransferClasses();  // the program's own copies, as a host that streams has
  const std::vector<std::uint8_t> bytes = streamedTransfer();
  const Library libraries[] = {
      {"QDXMMEngineW.so",
       enginew::CLSID_MailMergeEngine,
       {"THTTPUniqueKeysTransfer", "TNativeInsertsTransfer", "TCookies"}},
      {"QDXMMGUIW.so",
       guiw::CLSID_MultidimensionalArray,
       {"THTTPUniqueKeysTransfer", "TNativeDeletesTransfer", "TAttachmentsData"}},
  };
  for (const Library& lib : libraries) {
    SCOPED_TRACE(lib.file);
    const std::string path = (libDir() / lib.file).string();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    IUnknown* factory = nullptr;
    ASSERT_EQ(getClassObject(lib.clsid, IClassFactory::iid, reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->Release();

    const void* inLibrary = reinterpret_cast<const void*>(getClassObject);
    for (const std::string& name : lib.classes) {
      const vcl::TClassInfo* cls = vcl::GetClass(name, inLibrary);
      ASSERT_NE(cls, nullptr) << name;
      EXPECT_EQ(modulePath(cls), path) << name;
    }
    // Read back in the library's class, then written again: the same bytes.
    const vcl::TClassInfo& cls = vcl::FindClass("THTTPUniqueKeysTransfer", inLibrary);
    std::unique_ptr<vcl::TPersistent> made = cls.create();
    auto& transfer = dynamic_cast<vcl::TComponent&>(*made);
    vcl::ReadComponentFromBytes(bytes, transfer);
    EXPECT_EQ(vcl::WriteComponentToBytes(transfer), bytes);
    made.reset();
    // The program's lookups still find the program's classes.
    EXPECT_EQ(vcl::GetClass("THTTPUniqueKeysTransfer"), &THTTPUniqueKeysTransfer::staticClass());

    EXPECT_EQ(dlclose(handle), 0);
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr) {
      // Unloaded: a lookup near where it was finds none of its classes.
      EXPECT_EQ(vcl::GetClass("THTTPUniqueKeysTransfer", inLibrary),
                &THTTPUniqueKeysTransfer::staticClass());
    }
  }
}

}  // namespace
}  // namespace qdx::test
