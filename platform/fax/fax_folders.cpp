#include "platform/fax/fax_folders.h"

namespace qdx {

std::filesystem::path faxSpoolDir(CreateFolder create) {
  return platformPath(PlatformDir::Data, "fax/spool", create);
}

std::filesystem::path winFaxCoverPageDir(CreateFolder create) {
  return platformPath(PlatformDir::Data, "fax/winfax-coverpages", create);
}

std::filesystem::path faxServiceCoverPageDir(CreateFolder create) {
  return platformPath(PlatformDir::Machine, "fax/coverpages", create);
}

}  // namespace qdx
