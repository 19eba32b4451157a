#include "engine/mail_merge_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include "platform/base/case_map.h"
#include "platform/base/collation.h"
#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

std::string quotedId(std::string_view id) {
  std::string out = "'";
  for (char c : id) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// An item of a comma text: double-quoted when it holds a separator or a quote.
WideString commaItem(const WideString& item) {
  const bool plain = !item.empty() && std::none_of(item.begin(), item.end(), [](char16_t c) {
    return c <= u' ' || c == u',' || c == u'"';
  });
  if (plain) return item;
  WideString out = u"\"";
  for (char16_t c : item) {
    if (c == u'"') out += u'"';
    out += c;
  }
  return out + u"\"";
}

}  // namespace

TStatusPath::TStatusPath(std::u16string_view path)
    : m_folder(WideExtractFilePath(path)), m_name(WideExtractFileName(path)) {}

// A record: one byte giving the width w (2 or 4) of the slot ends, kFields ends of
// w bytes each (native order, counted from the first slot's byte), then the slots:
//
//   [w][end 0]...[end kFields-1][slot 0][slot 1]...
//
// A wide text is its UTF-16 units, an ANSI text (ids among them) its bytes, a folder
// number two bytes (none when 0). Empty slots take no byte.

namespace {

// Each of the two read windows; together they hold what one did before.
constexpr std::size_t kWindow = 32 * 1024;
constexpr std::uint64_t kMaxRecord = (std::uint64_t{1} << 24) - 1;
constexpr std::uint64_t kMaxOffset = (std::uint64_t{1} << 40) - 1;

std::atomic<std::size_t> g_defaultMemoryBound{TMailMergeStatusList::kDefaultMemoryBound};

[[noreturn]] void fileFailed(const char* what) {
  throw EListError(std::string("The recipient list's file could not be ") + what + ": " +
                   std::strerror(errno));
}

// A copy shares its block with what it was copied from: only texts set anew compare
// character by character.
template <typename Char>
bool same(const TSharedText<Char>& a, const TSharedText<Char>& b) {
  return a.shares(b) || a == b;
}
bool same(const TStatusPath& a, const TStatusPath& b) {
  return same(a.Folder(), b.Folder()) && same(a.Name(), b.Name());
}

template <typename Char>
std::string_view bytesOf(std::basic_string_view<Char> text) {
  return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(Char)};
}

}  // namespace

TStatusEdit::TStatusEdit(TMailMergeStatusList& list, int index, TMailMergeStatus entry)
    : m_list(&list), m_index(index), m_read(entry), m_entry(std::move(entry)) {}

TStatusEdit::TStatusEdit(TStatusEdit&& other) noexcept
    : m_list(std::exchange(other.m_list, nullptr)),
      m_index(other.m_index),
      m_read(std::move(other.m_read)),
      m_entry(std::move(other.m_entry)) {}

TStatusEdit::~TStatusEdit() {
  if (!m_list) return;
  try {
    writeBack();
  } catch (...) {
    // A destructor may not throw: the list's next call does.
    m_list->m_deferred = std::current_exception();
  }
}

void TStatusEdit::writeBack() {
  m_list->setFlagsFrom(m_index, m_read, m_entry);
  m_list->putTexts(m_index, m_read, m_entry);
}

void TStatusEdit::Commit() {
  if (!m_list) return;
  writeBack();
  m_read = m_entry;
}

TMailMergeStatusList::TMailMergeStatusList(std::size_t memoryBound) : m_memoryBound(memoryBound) {}

TMailMergeStatusList::~TMailMergeStatusList() = default;

void TMailMergeStatusList::SetDefaultMemoryBound(std::size_t bytes) {
  g_defaultMemoryBound = bytes ? bytes : kDefaultMemoryBound;
}

std::size_t TMailMergeStatusList::DefaultMemoryBound() {
  return g_defaultMemoryBound;
}

TStatusEdit TMailMergeStatusList::Add() {
  throwDeferred();
  m_flags.emplace_back();
  m_places.push_back({m_fileSize + m_tail.size(), 0});
  return TStatusEdit(*this, Count() - 1, TMailMergeStatus());
}

void TMailMergeStatusList::Reserve(int count) {
  if (count <= 0) return;
  m_flags.reserve(static_cast<std::size_t>(count));
  m_places.reserve(static_cast<std::size_t>(count));
}

void TMailMergeStatusList::Clear() {
  m_deferred = nullptr;
  m_flags.clear();
  m_places.clear();
  m_folders.clear();
  m_lastFolder = 0;
  m_folderNumbers.clear();
  m_tail.clear();
  for (Window& w : m_windows) w.bytes.clear();
  m_fileSize = 0;
  m_file.reset();
}

void TMailMergeStatusList::throwDeferred() const {
  if (m_deferred) std::rethrow_exception(std::exchange(m_deferred, nullptr));
}

void TMailMergeStatusList::checkIndex(int index) const {
  throwDeferred();
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

TMailMergeStatusList::Flags& TMailMergeStatusList::flags(int i) {
  checkIndex(i);
  return m_flags[static_cast<std::size_t>(i)];
}

const TMailMergeStatusList::Flags& TMailMergeStatusList::flags(int i) const {
  checkIndex(i);
  return m_flags[static_cast<std::size_t>(i)];
}

TMailMergeStatusList::Flags TMailMergeStatusList::flagsOf(const TMailMergeStatus& e) {
  Flags f;
  f.status = e.Status;
  f.reason = e.Reason;
  f.doNotContactKind = e.DoNotContactKind;
  f.set(Flags::kTransferFailed, e.TransferFailed);
  f.set(Flags::kDoNotContact, e.DoNotContact);
  f.set(Flags::kAddToIssuesGroup, e.AddToIssuesGroup);
  f.set(Flags::kAddressFound, e.AddressFound);
  f.set(Flags::kHistoryWritten, e.HistoryWritten);
  f.set(Flags::kMoved, e.Moved);
  f.set(Flags::kSkip, e.Skip);
  return f;
}

void TMailMergeStatusList::applyFlags(Flags f, TMailMergeStatus& e) {
  e.Status = f.status;
  e.Reason = f.reason;
  e.DoNotContactKind = f.doNotContactKind;
  e.TransferFailed = f.bit(Flags::kTransferFailed);
  e.DoNotContact = f.bit(Flags::kDoNotContact);
  e.AddToIssuesGroup = f.bit(Flags::kAddToIssuesGroup);
  e.AddressFound = f.bit(Flags::kAddressFound);
  e.HistoryWritten = f.bit(Flags::kHistoryWritten);
  e.Moved = f.bit(Flags::kMoved);
  e.Skip = f.bit(Flags::kSkip);
}

TMailMergeStatus TMailMergeStatusList::Item(int index) const {
  checkIndex(index);
  TMailMergeStatus e;
  decode(record(index), e);
  applyFlags(m_flags[static_cast<std::size_t>(index)], e);
  return e;
}

TStatusEdit TMailMergeStatusList::Edit(int index) {
  return TStatusEdit(*this, index, Item(index));
}

std::string_view TMailMergeStatusList::record(int i) const {
  const Place place = m_places[static_cast<std::size_t>(i)];
  if (place.size == 0) return {};
  if (place.offset >= m_fileSize)
    return std::string_view(m_tail).substr(place.offset - m_fileSize, place.size);
  for (std::size_t k = 0; k < m_windows.size(); ++k) {
    const Window& w = m_windows[k];
    if (place.offset >= w.offset && place.offset + place.size <= w.offset + w.bytes.size()) {
      m_lastWindow = k;
      return std::string_view(w.bytes).substr(place.offset - w.offset, place.size);
    }
  }
  // Read ahead into the window read least recently: the later steps walk the list
  // in order.
  m_lastWindow = (m_lastWindow + 1) % m_windows.size();
  Window& w = m_windows[m_lastWindow];
  const std::uint64_t size = std::min<std::uint64_t>(std::max<std::uint64_t>(place.size, kWindow),
                                                     m_fileSize - place.offset);
  w.bytes.resize(size);
  w.offset = place.offset;
  readFile(place.offset, w.bytes.data(), w.bytes.size());
  return std::string_view(w.bytes).substr(0, place.size);
}

std::string_view TMailMergeStatusList::slot(std::string_view record, Field f) const {
  if (record.empty()) return {};
  const std::size_t width = static_cast<std::uint8_t>(record[0]);
  const auto end = [&](std::size_t n) -> std::size_t {
    if (width == 2) {
      std::uint16_t v;
      std::memcpy(&v, record.data() + 1 + n * width, width);
      return v;
    }
    std::uint32_t v;
    std::memcpy(&v, record.data() + 1 + n * width, width);
    return v;
  };
  const std::size_t data = 1 + kFields * width;
  const std::size_t from = f == 0 ? 0 : end(f - 1);
  return record.substr(data + from, end(f) - from);
}

TMailMergeStatus::WideText TMailMergeStatusList::wide(int i, Field f) const {
  checkIndex(i);
  return TMailMergeStatus::WideText::FromBytes(slot(record(i), f));
}

TMailMergeStatus::AnsiText TMailMergeStatusList::ansi(int i, Field f) const {
  checkIndex(i);
  return TMailMergeStatus::AnsiText(slot(record(i), f));
}

TStatusPath TMailMergeStatusList::path(int i, Field f) const {
  checkIndex(i);
  return pathOf(record(i), f);
}

TStatusPath TMailMergeStatusList::pathOf(std::string_view record, Field f) const {
  const std::string_view number = slot(record, f);
  const std::string_view name = slot(record, static_cast<Field>(f + 1));
  std::uint16_t n = 0;
  if (number.size() == sizeof n) std::memcpy(&n, number.data(), sizeof n);
  return TStatusPath(n ? m_folders[n - 1u] : TStatusPath::Text(),
                     TStatusPath::Text::FromBytes(name));
}

// Every text of an entry with the slot it starts at, in the record's order: the one
// list that decode, encode and the write-back of changed fields go by.
template <typename Visit>
void TMailMergeStatusList::forEachText(Visit&& visit) {
  using E = TMailMergeStatus;
  visit(fAccount, &E::Account);
  visit(fAccountID, &E::AccountID);
  visit(fAddressID, &E::AddressID);
  visit(fFileName, &E::FileName);
  visit(fDescription, &E::Description);
  visit(fAttachmentID, &E::AttachmentID);
  visit(fEntityID, &E::EntityID);
  visit(fMergedFileName, &E::MergedFileName);
  visit(fEmail, &E::Email);
  visit(fFaxFileName, &E::FaxFileName);
  visit(fFaxNumber, &E::FaxNumber);
  visit(fFirstName, &E::FirstName);
  visit(fHistoryID, &E::HistoryID);
  visit(fHTMLFileName, &E::HTMLFileName);
  visit(fLastName, &E::LastName);
  visit(fOpportunityID, &E::OpportunityID);
  visit(fOpportunityName, &E::OpportunityName);
  visit(fWorkPhone, &E::WorkPhone);
  visit(fPosition, &E::Position);
  visit(fRegarding, &E::Regarding);
  visit(fSecCodeID, &E::SecCodeID);
  visit(fTextFileName, &E::TextFileName);
}

void TMailMergeStatusList::decode(std::string_view record, TMailMergeStatus& e) const {
  forEachText([&](Field f, auto member) {
    auto& out = e.*member;
    using T = std::remove_reference_t<decltype(out)>;
    if constexpr (std::is_same_v<T, TStatusPath>)
      out = pathOf(record, f);
    else
      out = T::FromBytes(slot(record, f));
  });
}

std::uint16_t TMailMergeStatusList::folderNumber(const TStatusPath::Text& folder) {
  if (folder.empty()) return 0;
  // Most paths of a step are in the folder numbered last, as copies of its text.
  if (m_lastFolder != 0 && m_folders[m_lastFolder - 1u].shares(folder)) return m_lastFolder;
  m_lastFolder = folderNumberOf(folder);
  return m_lastFolder;
}

std::uint16_t TMailMergeStatusList::folderNumberOf(const TStatusPath::Text& folder) {
  const auto found = m_folderNumbers.find(folder.view());
  if (found != m_folderNumbers.end()) return found->second;
  if (m_folders.size() >= 0xFFFF) throw EListError("Too many folders in the recipient list");
  m_folders.push_back(folder);
  const auto n = static_cast<std::uint16_t>(m_folders.size());
  m_folderNumbers.emplace(folder.str(), n);
  return n;
}

void TMailMergeStatusList::store(int i, const std::string& record) {
  if (record.size() > kMaxRecord) throw EListError("A recipient's texts are too long");
  Place& place = m_places[static_cast<std::size_t>(i)];
  if (record.size() <= place.size) {
    // It fits where it was: the old record's room is reused.
    if (place.offset >= m_fileSize)
      std::memcpy(m_tail.data() + (place.offset - m_fileSize), record.data(), record.size());
    else
      writeFile(place.offset, record.data(), record.size());
    place.size = record.size();
    return;
  }
  // The last record of the memory tail grows where it is: nothing follows it there,
  // so an entry set text by text leaves no copies behind.
  if (place.size != 0 && place.offset >= m_fileSize &&
      place.offset + place.size == m_fileSize + m_tail.size())
    m_tail.resize(place.offset - m_fileSize);
  const std::uint64_t offset = m_fileSize + m_tail.size();
  if (offset + record.size() > kMaxOffset) throw EListError("The recipient list is too long");
  m_tail += record;
  place.offset = offset;
  place.size = record.size();
  if (m_tail.size() > m_memoryBound) spill();
}

void TMailMergeStatusList::spill() {
  if (!m_file) {
    const std::filesystem::path file = createTempFile(tempFolder(), "qdx-recipients-");
    m_file.reset(::open(file.c_str(), O_RDWR | O_CLOEXEC));
    const int opened = errno;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);  // only this descriptor reaches it now
    errno = opened;
    if (!m_file) fileFailed("opened");
  }
  writeFile(m_fileSize, m_tail.data(), m_tail.size());
  m_fileSize += m_tail.size();
  m_tail.clear();
}

void TMailMergeStatusList::readFile(std::uint64_t offset, char* out, std::size_t size) const {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n =
        ::pread(m_file.get(), out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      for (Window& w : m_windows) w.bytes.clear();
      fileFailed("read");
    }
    done += static_cast<std::size_t>(n);
  }
}

void TMailMergeStatusList::writeFile(std::uint64_t offset, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n =
        ::pwrite(m_file.get(), data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      fileFailed("written");
    }
    done += static_cast<std::size_t>(n);
  }
  // Keep the read-ahead windows the same as the file.
  for (Window& w : m_windows) {
    const std::uint64_t from = std::max(offset, w.offset);
    const std::uint64_t to = std::min<std::uint64_t>(offset + size, w.offset + w.bytes.size());
    if (from < to)
      std::memcpy(w.bytes.data() + (from - w.offset), data + (from - offset), to - from);
  }
}

void TMailMergeStatusList::setFlagsFrom(int i, const TMailMergeStatus& before,
                                        const TMailMergeStatus& after) {
  Flags& f = flags(i);
  const Flags was = flagsOf(before);
  const Flags now = flagsOf(after);
  if (was.status != now.status) f.status = now.status;
  if (was.reason != now.reason) f.reason = now.reason;
  if (was.doNotContactKind != now.doNotContactKind) f.doNotContactKind = now.doNotContactKind;
  // Only the bits that changed: another may have been set through the list meanwhile.
  const std::uint8_t changed = was.bits ^ now.bits;
  f.bits = static_cast<std::uint8_t>((f.bits & ~changed) | (now.bits & changed));
}

// The new bytes of some slots of a record, the others kept as they are.
struct TMailMergeStatusList::SlotChanges {
  std::array<std::string_view, kFields> bytes{};
  std::uint32_t fields = 0;  // bit f: slot f changes
  // The folder numbers that the changed paths' slots point into.
  std::array<std::uint16_t, kFields> numbers{};
};

template <typename T>
void TMailMergeStatusList::change(SlotChanges& changes, Field f, const T& value) {
  if constexpr (std::is_same_v<T, TStatusPath>) {
    std::uint16_t& number = changes.numbers[f];
    number = folderNumber(value.Folder());
    changes.bytes[f] = number
                           ? std::string_view(reinterpret_cast<const char*>(&number), sizeof number)
                           : std::string_view();
    changes.bytes[f + 1] = bytesOf(value.Name().view());
    changes.fields |= 3u << f;
  } else {
    changes.bytes[f] = bytesOf(value.view());
    changes.fields |= 1u << f;
  }
}

void TMailMergeStatusList::putSlots(int i, const SlotChanges& changes) {
  static_assert(kFields <= 32, "the changed slots are bits of 32");
  // Built from the record as it is now: a change made meanwhile through the list to
  // another slot stays.
  const std::string_view old = record(i);
  // The old record's slot ends, read in one walk.
  const std::size_t oldWidth = old.empty() ? 0 : static_cast<std::uint8_t>(old[0]);
  const char* oldData = old.empty() ? nullptr : old.data() + 1 + kFields * oldWidth;
  std::array<std::string_view, kFields> slots;
  std::size_t total = 0;
  std::size_t from = 0;
  for (std::size_t f = 0; f < kFields; ++f) {
    std::size_t to = 0;
    if (oldWidth == 2) {
      std::uint16_t v;
      std::memcpy(&v, old.data() + 1 + f * 2, 2);
      to = v;
    } else if (oldWidth == 4) {
      std::uint32_t v;
      std::memcpy(&v, old.data() + 1 + f * 4, 4);
      to = v;
    }
    slots[f] =
        (changes.fields >> f & 1u) ? changes.bytes[f] : std::string_view(oldData + from, to - from);
    from = to;
    total += slots[f].size();
  }
  const std::size_t width = total <= 0xFFFF ? 2 : 4;
  std::string out(1 + kFields * width + total, '\0');
  out[0] = static_cast<char>(width);
  char* end = out.data() + 1;
  char* data = end + kFields * width;
  std::uint32_t at = 0;
  for (const std::string_view bytes : slots) {
    if (!bytes.empty()) std::memcpy(data + at, bytes.data(), bytes.size());
    at += static_cast<std::uint32_t>(bytes.size());
    if (width == 2) {
      const auto end16 = static_cast<std::uint16_t>(at);
      std::memcpy(end, &end16, width);
    } else {
      std::memcpy(end, &at, width);
    }
    end += width;
  }
  store(i, out);
}

void TMailMergeStatusList::putTexts(int i, const TMailMergeStatus& before,
                                    const TMailMergeStatus& after) {
  checkIndex(i);
  SlotChanges changes;
  forEachText([&](Field f, auto member) {
    if (!same(before.*member, after.*member)) change(changes, f, after.*member);
  });
  if (changes.fields != 0) putSlots(i, changes);
}

template <typename T>
bool TMailMergeStatusList::holds(std::string_view record, Field f, const T& value) const {
  if constexpr (std::is_same_v<T, TStatusPath>) {
    return same(pathOf(record, f), value);
  } else {
    return slot(record, f) == bytesOf(value.view());
  }
}

template <typename T>
void TMailMergeStatusList::setText(int i, Field f, const T& value) {
  checkIndex(i);
  // A step that sets every entry's text to what most already hold writes nothing
  // for those: a record in the file would otherwise be written again unchanged.
  if (holds(record(i), f, value)) return;
  SlotChanges changes;
  change(changes, f, value);
  putSlots(i, changes);
}

void TMailMergeStatusList::SetAddressID(int i, TMailMergeStatus::AnsiText v) {
  setText(i, fAddressID, v);
}
void TMailMergeStatusList::SetFileName(int i, TStatusPath v) {
  setText(i, fFileName, v);
}
void TMailMergeStatusList::SetDescription(int i, TMailMergeStatus::WideText v) {
  setText(i, fDescription, v);
}
void TMailMergeStatusList::SetMergedFileName(int i, TStatusPath v) {
  setText(i, fMergedFileName, v);
}
void TMailMergeStatusList::SetEmail(int i, TMailMergeStatus::WideText v) {
  setText(i, fEmail, v);
}
void TMailMergeStatusList::SetFaxFileName(int i, TStatusPath v) {
  setText(i, fFaxFileName, v);
}
void TMailMergeStatusList::SetHTMLFileName(int i, TMailMergeStatus::WideText v) {
  setText(i, fHTMLFileName, v);
}
void TMailMergeStatusList::SetOpportunityID(int i, TMailMergeStatus::AnsiText v) {
  setText(i, fOpportunityID, v);
}
void TMailMergeStatusList::SetOpportunityName(int i, TMailMergeStatus::WideText v) {
  setText(i, fOpportunityName, v);
}
void TMailMergeStatusList::SetRegarding(int i, TMailMergeStatus::WideText v) {
  setText(i, fRegarding, v);
}
void TMailMergeStatusList::SetTextFileName(int i, TMailMergeStatus::WideText v) {
  setText(i, fTextFileName, v);
}

void TMailMergeStatusList::SetStatusAndReason(int i, std::uint8_t status, std::uint8_t reason) {
  Flags& f = flags(i);
  f.status = status;
  f.reason = reason;
}

int TMailMergeStatusList::IndexOfEntityID(std::string_view entityID) const {
  throwDeferred();
  for (int i = 0; i < Count(); ++i)
    if (SameText(slot(record(i), fEntityID), entityID)) return i;
  return -1;
}

int TMailMergeStatusList::IndexOfMergedFileName(WideStringView name) const {
  throwDeferred();
  if (name.empty()) return -1;
  for (int i = 0; i < Count(); ++i) {
    // Compared in two pieces: case folds letter by letter.
    const TStatusPath p = pathOf(record(i), fMergedFileName);
    const std::u16string_view folder = p.Folder().view();
    if (p.Folder().size() + p.Name().size() == name.size() &&
        SameText(folder, name.substr(0, folder.size())) &&
        SameText(p.Name().view(), name.substr(folder.size())))
      return i;
  }
  return -1;
}

void TMailMergeStatusList::SortByPosition() {
  throwDeferred();
  // Positions are fixed-width digit texts, which compare the same byte by byte as in
  // the locale's collation; anything else takes the collation.
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto before = [&](std::string_view a, std::string_view b) {
    if (a.size() == b.size() && digits(a) && digits(b)) return a < b;
    return AnsiCompareText(a, b) < 0;
  };
  // A fill adds its entries in position order: then there is nothing to move.
  bool sorted = true;
  std::string previous;
  for (int i = 0; i < Count() && sorted; ++i) {
    const std::string_view position = slot(record(i), fPosition);
    if (i > 0 && before(position, previous)) sorted = false;
    previous.assign(position);
  }
  if (sorted) return;
  std::vector<std::pair<std::string, int>> order;
  order.reserve(m_flags.size());
  for (int i = 0; i < Count(); ++i) order.emplace_back(slot(record(i), fPosition), i);
  std::stable_sort(order.begin(), order.end(),
                   [&](const auto& a, const auto& b) { return before(a.first, b.first); });
  std::vector<Flags> flags;
  std::vector<Place> places;
  flags.reserve(order.size());
  places.reserve(order.size());
  for (const auto& o : order) {
    flags.push_back(m_flags[static_cast<std::size_t>(o.second)]);
    places.push_back(m_places[static_cast<std::size_t>(o.second)]);
  }
  m_flags = std::move(flags);
  m_places = std::move(places);
}

int TMailMergeStatusList::NextNotSkipped(int start) const {
  for (int i = std::max(start, 0); i < Count(); ++i)
    if (!m_flags[i].bit(Flags::kSkip)) return i;
  return -1;
}

int TMailMergeStatusList::GetDeliveredCount() const {
  return static_cast<int>(std::count_if(m_flags.begin(), m_flags.end(),
                                        [](const Flags& f) { return f.status == stDelivered; }));
}

int TMailMergeStatusList::GetIssuesCount() const {
  return static_cast<int>(std::count_if(m_flags.begin(), m_flags.end(), [](const Flags& f) {
    return f.bit(Flags::kAddToIssuesGroup);
  }));
}

int TMailMergeStatusList::GetSkippedCount() const {
  return static_cast<int>(std::count_if(m_flags.begin(), m_flags.end(),
                                        [](const Flags& f) { return f.bit(Flags::kSkip); }));
}

int TMailMergeStatusList::GetWithoutAddressCount() const {
  return static_cast<int>(std::count_if(
      m_flags.begin(), m_flags.end(), [](const Flags& f) { return !f.bit(Flags::kAddressFound); }));
}

std::string TMailMergeStatusList::GetEntityIDsByStatus(std::uint8_t status) const {
  throwDeferred();
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    const std::uint8_t s = m_flags[i].status;
    const bool selected = status == stNotDelivered ? s != stDelivered : s == status;
    if (!selected) continue;
    if (!out.empty()) out += ',';
    out += quotedId(slot(record(i), fEntityID));
  }
  return out;
}

std::string TMailMergeStatusList::GetEntityIDsWithoutAddress() const {
  throwDeferred();
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    if (m_flags[i].bit(Flags::kAddressFound)) continue;
    if (!out.empty()) out += ',';
    out += quotedId(slot(record(i), fEntityID));
  }
  return out;
}

WideString TMailMergeStatusList::GetIssuesGroupEntityIDs() const {
  throwDeferred();
  std::vector<WideString> ids;
  for (int i = 0; i < Count(); ++i)
    if (m_flags[i].bit(Flags::kAddToIssuesGroup))
      ids.push_back(AnsiToWide(slot(record(i), fEntityID)));
  std::sort(ids.begin(), ids.end(),
            [](const WideString& a, const WideString& b) { return WideCompareText(a, b) < 0; });
  ids.erase(std::unique(ids.begin(), ids.end(),
                        [](const WideString& a, const WideString& b) { return SameText(a, b); }),
            ids.end());
  WideString out;
  for (const WideString& id : ids) {
    if (!out.empty()) out += u',';
    out += commaItem(id);
  }
  return out;
}

}  // namespace qdx::engine
