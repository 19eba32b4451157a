// TSummaryInformation and TDocumentSummaryInformation: the automation faces of the
// summary and document-summary property sets (ISummaryInformation,
// IDocumentSummaryInformation). Texts keep every character: the set is saved in a
// code page that holds them (property-set code, standard_property_info.h). Each object
// remembers whether a caller changed it since it was last loaded or saved, so that
// a user's Word document is written back only when something changed.
// One apartment thread.
#pragma once

#include "document/com_support.h"
#include "document/summary_info.h"

namespace qdx::doc {

// What the two classes share: the stream members, the marks and the conversions.
template <typename Derived, typename Iface, typename Info, typename PropertyEnum>
class TStandardInformation : public TDocAutoObject<Derived, Iface, true> {
 public:
  Info& PropertySet() { return m_info; }
  // A put or DeleteProperty since the last load or save.
  bool Modified() const { return m_modified; }
  // The set read from or written to a stream, as LoadFromStream and SaveToStream
  // do, with the set's own exceptions for the merge document to report.
  bool Load(IStream* stream) {
    const bool loaded = m_info.LoadFromStream(stream);
    if (loaded) m_modified = false;
    return loaded;
  }
  bool Save(IStream* stream) {
    const bool saved = m_info.SaveToStream(stream);
    if (saved) m_modified = false;
    return saved;
  }

  HRESULT STDMETHODCALLTYPE DeleteProperty(PropertyEnum property) override;
  HRESULT STDMETHODCALLTYPE LoadFromStream(VARIANT stream, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE SaveToStream(VARIANT stream, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE WasRead(PropertyEnum property, VARIANT_BOOL* result) override;

 protected:
  template <typename T>
  HRESULT getValue(int index, T* value);
  template <typename T>
  HRESULT putValue(int index, T value);

  Info m_info;
  bool m_modified = false;
};

class TSummaryInformation final
    : public TStandardInformation<TSummaryInformation, docw::ISummaryInformation, TSummaryInfo,
                                  docw::SIProperty> {
 public:
  static const com::DispatchMap<TSummaryInformation>& dispatchMap();

#define QDX_SI_DECLARE(Name, Id, Type, Index)                       \
  HRESULT STDMETHODCALLTYPE get_##Name(docw::Type* value) override; \
  HRESULT STDMETHODCALLTYPE put_##Name(docw::Type value) override;
#define QDX_SI_DECLARE_GETTER(Name, Id, Type, Index) \
  HRESULT STDMETHODCALLTYPE get_##Name(docw::Type* value) override;
  QDX_SI_PROPERTIES(QDX_SI_DECLARE, QDX_SI_DECLARE_GETTER)
#undef QDX_SI_DECLARE_GETTER

 protected:
  std::u16string errorSource() const override {
    return docw::kSummaryInformationProgId;
  }
};

class TDocumentSummaryInformation final
    : public TStandardInformation<TDocumentSummaryInformation, docw::IDocumentSummaryInformation,
                                  TDocumentSummaryInfo, docw::DSIProperty> {
 public:
  static const com::DispatchMap<TDocumentSummaryInformation>& dispatchMap();

  QDX_DSI_PROPERTIES(QDX_SI_DECLARE)
#undef QDX_SI_DECLARE

 protected:
  std::u16string errorSource() const override {
    return docw::kDocumentSummaryInformationProgId;
  }
};

}  // namespace qdx::doc
