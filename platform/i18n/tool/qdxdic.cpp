// qdxdic: turns a dictionary source into the compiled dictionary the libraries load,
// and back.
//   qdxdic compile <source.txt> <Quendrel.mld>
//   qdxdic decompile <Quendrel.mld> <source.txt>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/i18n/dictionary.h"

namespace {

std::string readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw qdx::DictionaryError(std::string("cannot open ") + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const char* path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) throw qdx::DictionaryError(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: qdxdic compile <source> <compiled.mld>\n"
                 "       qdxdic decompile <compiled.mld> <source>\n");
    return 2;
  }
  const std::string command = argv[1];
  try {
    if (command == "compile") {
      const auto source = qdx::parseDictionarySource(readAll(argv[2]));
      writeAll(argv[3], qdx::compileDictionary(source));
      std::printf("%zu entries\n", source.entries.size());
    } else if (command == "decompile") {
      writeAll(argv[3], qdx::formatDictionarySource(qdx::readCompiledDictionary(readAll(argv[2]))));
    } else {
      std::fprintf(stderr, "qdxdic: unknown command %s\n", command.c_str());
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qdxdic: %s\n", e.what());
    return 1;
  }
  return 0;
}
