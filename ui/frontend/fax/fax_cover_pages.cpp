#include "ui/frontend/fax/fax_cover_pages.h"

#include <QString>
#include <algorithm>
#include <string>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/ole_error.h"
#include "platform/com/runtime.h"
#include "shared/translator.h"
#include "ui/framework/text.h"

namespace qdx {
namespace {

using namespace fax_provider_msg;

WideString textOf(HRESULT (STDMETHODCALLTYPE faxw::IFaxCoverPage::*get)(BSTR*),
                  faxw::IFaxCoverPage& page) {
  Bstr value;
  throwIfFailed((page.*get)(value.put()));
  return value.str();
}

TCoverPageEntry entryOf(faxw::IFaxCoverPage& page) {
  VARIANT_BOOL editable = VARIANT_FALSE;
  throwIfFailed(page.get_Editable(&editable));
  return {textOf(&faxw::IFaxCoverPage::get_Title, page),
          {editable != VARIANT_FALSE, textOf(&faxw::IFaxCoverPage::get_FileName, page),
           textOf(&faxw::IFaxCoverPage::get_Identifier, page)}};
}

}  // namespace

ComPtr<faxw::IFaxProvider> CreateFaxProvider(const GUID& classID, DWORD context,
                                             TFailureText failureText) {
  if (classID == GUID_NULL) throw EFaxProviderError(Translate(kNotDefined));
  ComPtr<IUnknown> object;
  try {
    object = createInstance<IUnknown>(classID, context);
  } catch (const ComError& e) {
    throw EFaxProviderError(Translate(kCannotCreate),
                            {EOleSysError(e.hr()).message(), static_cast<int>(e.hr())});
  } catch (const std::exception& e) {
    std::string message = e.what();
    if (failureText == TFailureText::Sentence && !message.empty() && message.back() != '.')
      message += '.';
    throw EFaxProviderError(Translate(kCannotCreatePlain), {message});
  }
  ComPtr<faxw::IFaxProvider> provider;
  if (FAILED(object->QueryInterface(faxw::IFaxProvider::iid, provider.putVoid())) || !provider)
    throw EFaxProviderError(Translate(kInvalid));
  return provider;
}

bool FaxProviderSupports(faxw::IFaxProvider& provider, faxw::FaxOption option) {
  VARIANT_BOOL supported = VARIANT_FALSE;
  throwIfFailed(provider.Supports(option, &supported));
  return supported != VARIANT_FALSE;
}

bool FaxProviderInstalled(faxw::IFaxProvider& provider) {
  VARIANT_BOOL installed = VARIANT_FALSE;
  throwIfFailed(provider.get_ApplicationInstalled(&installed));
  return installed != VARIANT_FALSE;
}

bool FaxProviderReady(faxw::IFaxProvider& provider) {
  if (!FaxProviderInstalled(provider)) return false;
  VARIANT_BOOL configured = VARIANT_FALSE;
  throwIfFailed(provider.get_ApplicationConfigured(&configured));
  return configured != VARIANT_FALSE;
}

std::vector<TCoverPageEntry> ReadCoverPages(faxw::IFaxProvider& provider) {
  ComPtr<faxw::IFaxCoverPages> pages;
  throwIfFailed(provider.get_CoverPages(pages.put()));
  std::vector<TCoverPageEntry> entries;
  if (!pages) return entries;
  LONG count = 0;
  throwIfFailed(pages->get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<faxw::IFaxCoverPage> page;
    throwIfFailed(pages->get_Item(i, page.put()));
    if (page) entries.push_back(entryOf(*page));
  }
  VARIANT_BOOL sortable = VARIANT_FALSE;
  throwIfFailed(pages->get_Sortable(&sortable));
  if (sortable != VARIANT_FALSE)
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return qs(a.Title).compare(qs(b.Title), Qt::CaseInsensitive) < 0;
    });
  ComPtr<faxw::IFaxCoverPage> top;
  throwIfFailed(pages->get_Top(top.put()));
  if (top) {
    TCoverPageEntry topEntry = entryOf(*top);
    auto found = std::find_if(entries.begin(), entries.end(), [&](const TCoverPageEntry& entry) {
      return entry.Info.Identifier == topEntry.Info.Identifier && entry.Title == topEntry.Title;
    });
    if (found != entries.end()) entries.erase(found);
    entries.insert(entries.begin(), std::move(topEntry));
  }
  return entries;
}

}  // namespace qdx
