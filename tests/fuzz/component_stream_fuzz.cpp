// fuzz-libs:
// Feeds arbitrary bytes to the component-stream reader: into a root of known
// classes with the skipping error hook, and as a root created by class name; then
// again from BinaryData, with a limit on the values held.
// Any outcome but a clean result or a component-library exception is a fault.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/vcl/filer.h"

namespace {

using namespace qdx::vcl;

const TEnumInfo kKinds{"TKind", {"kOne", "kTwo", "kThree"}};

class TFuzzItem : public TCollectionItem {
  QDX_VCL_CLASS(TFuzzItem)
 public:
  std::u16string m_name;
  std::int32_t m_count = 0;
  TStrings m_lines;
};

class TFuzzRoot : public TComponent {
  QDX_VCL_CLASS(TFuzzRoot)
 public:
  std::int32_t m_count = 0;
  std::int64_t m_big = 0;
  bool m_flag = false;
  int m_kind = 0;
  std::uint32_t m_kinds = 0;
  std::string m_ansi;
  std::u16string m_wide;
  std::string m_utf8;
  double m_float = 0;
  float m_single = 0;
  std::int64_t m_price = 0;
  double m_date = 0;
  TWideStrings m_notes;
  TCollectionOf<TFuzzItem> m_items;
  std::vector<std::uint8_t> m_data;
  qdx::BinaryData m_file;

  void defineProperties(TFiler& filer) override {
    filer.defineProperty(
        "File", [this](TReader& reader) { m_file = reader.readBinaryData(); },
        [this](TWriter& writer) { writer.writeBinary(m_file); }, !m_file.empty());
    filer.defineBinaryProperty(
        "Data", [this](std::span<const std::uint8_t> b) { m_data.assign(b.begin(), b.end()); },
        [this](std::vector<std::uint8_t>& out) { out = m_data; }, !m_data.empty());
  }
};

const TClassInfo& TFuzzItem::staticClass() {
  static const TClassInfo info("TFuzzItem", &TCollectionItem::staticClass(),
                               createInstance<TFuzzItem>,
                               {prop::wideString("Name", prop::field(&TFuzzItem::m_name)),
                                prop::integer("Count", prop::field(&TFuzzItem::m_count)),
                                prop::object("Lines", &TFuzzItem::m_lines)});
  return info;
}

const TClassInfo& TFuzzRoot::staticClass() {
  static const TClassInfo info(
      "TFuzzRoot", &TComponent::staticClass(), createInstance<TFuzzRoot>,
      {prop::integer("Count", prop::field(&TFuzzRoot::m_count)),
       prop::int64("Big", prop::field(&TFuzzRoot::m_big)),
       prop::boolean("Flag", prop::field(&TFuzzRoot::m_flag)),
       prop::enumeration("Kind", kKinds, prop::field(&TFuzzRoot::m_kind)),
       prop::set("Kinds", kKinds, prop::field(&TFuzzRoot::m_kinds)),
       prop::string("Ansi", prop::field(&TFuzzRoot::m_ansi)),
       prop::wideString("Wide", prop::field(&TFuzzRoot::m_wide)),
       prop::utf8String("Utf8", prop::field(&TFuzzRoot::m_utf8)),
       prop::float64("Float", prop::field(&TFuzzRoot::m_float)),
       prop::single("Single", prop::field(&TFuzzRoot::m_single)),
       prop::currency("Price", prop::field(&TFuzzRoot::m_price)),
       prop::dateTime("Date", prop::field(&TFuzzRoot::m_date)),
       prop::object("Notes", &TFuzzRoot::m_notes), prop::object("Items", &TFuzzRoot::m_items)});
  return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterClass(TFuzzRoot::staticClass());
    RegisterClass(TFuzzItem::staticClass());
    return true;
  }();
  (void)registered;
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    TFuzzRoot root;
    ReadComponentFromBytes(bytes, root,
                           [](TReader&, const std::string&, bool& handled) { handled = true; });
    // What was read must write again.
    (void)WriteComponentToBytes(root);
  } catch (const qdx::Exception&) {
  }
  try {
    TFuzzRoot root;
    const qdx::BinaryData source(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ReadComponentFromData(
        source, root, [](TReader&, const std::string&, bool& handled) { handled = true; }, 16);
    (void)WriteComponentToBytes(root);
  } catch (const qdx::Exception&) {
  }
  try {
    TReader reader(bytes);
    (void)reader.readRootComponent();
  } catch (const qdx::Exception&) {
  }
  return 0;
}
