// fuzz-libs: qdxplatform
// The compound-file reader on untrusted bytes: open, walk every element and read
// every stream; opened for writing, change it and check that what we wrote opens
// again. Damage must only ever be reported as a StorageError.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/storage/compound_file.h"

namespace {

using qdx::storage::BackingAccess;
using qdx::storage::CompoundFile;
using qdx::storage::EntryInfo;
using qdx::storage::MemoryBacking;
using qdx::storage::StorageError;

void readAll(CompoundFile& file) {
  std::string buffer(4096, '\0');
  std::function<void(CompoundFile::Handle)> walk = [&](CompoundFile::Handle storage) {
    for (const EntryInfo& child : file.children(storage)) {
      const auto handle = file.find(storage, child.name);
      if (!handle) __builtin_trap();  // a listed child must be found by its name
      if (child.type == qdx::storage::kStorage) {
        walk(*handle);
        continue;
      }
      std::uint64_t total = 0;
      for (std::size_t n; (n = file.read(*handle, total, buffer.data(), buffer.size())) > 0;)
        total += n;
      if (total != child.size) __builtin_trap();
    }
  };
  walk(file.rootHandle());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    auto file = CompoundFile::open(std::make_unique<MemoryBacking>(bytes), BackingAccess::read);
    readAll(*file);
  } catch (const StorageError&) {
    return 0;
  }

  // Readable, so it must also survive our changes and reopen afterwards.
  auto backing = std::make_unique<MemoryBacking>(bytes);
  MemoryBacking* memory = backing.get();
  std::string changed;
  try {
    auto file = CompoundFile::open(std::move(backing), BackingAccess::readWrite);
    const auto root = file->rootHandle();
    const auto children = file->children(root);
    if (!children.empty()) file->destroyElement(root, children.front().name);
    if (!file->find(root, u"Fuzz")) {
      const auto stream = file->createElement(root, u"Fuzz", qdx::storage::kStream);
      const std::string payload(5000, 'x');
      file->write(stream, 10, payload.data(), payload.size());
      file->resize(stream, 100);
    }
    changed = memory->bytes();
  } catch (const StorageError&) {
    return 0;  // e.g. a file that cannot grow any further
  }
  try {
    auto again = CompoundFile::open(std::make_unique<MemoryBacking>(changed), BackingAccess::read);
    readAll(*again);
  } catch (const StorageError&) {
    __builtin_trap();  // we wrote a file we cannot read
  }
  return 0;
}
