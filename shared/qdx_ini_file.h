// TQdxIniFile: the platform's ini-file class with a section reader that lists
// every key name of a section however long the list is, asking again with a
// doubled buffer while the answer is cut. One owner thread.
#pragma once

#include "platform/base/ini_file.h"

namespace qdx {

class TQdxIniFile : public TIniFile {
 public:
  using TIniFile::TIniFile;

  void ReadSection(std::string_view section, TStringList& strings) const override;
};

}  // namespace qdx
