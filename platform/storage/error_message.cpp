// Message texts for the error codes that structured storage reports.
#include <cstdio>

#include "platform/storage/storage.h"

namespace qdx::storage {

std::string errorMessage(HRESULT hr) {
  switch (hr) {
    case STG_E_INVALIDFUNCTION:
      return "Unable to perform requested operation.";
    case STG_E_FILENOTFOUND:
      return "The file could not be found.";
    case STG_E_PATHNOTFOUND:
      return "The path could not be found.";
    case STG_E_TOOMANYOPENFILES:
      return "There are insufficient resources to open another file.";
    case STG_E_ACCESSDENIED:
      return "Access denied.";
    case STG_E_INVALIDHANDLE:
      return "Attempted an operation on an invalid object.";
    case STG_E_INSUFFICIENTMEMORY:
      return "There is insufficient memory available to complete the operation.";
    case STG_E_INVALIDPOINTER:
      return "Invalid pointer error.";
    case STG_E_NOMOREFILES:
      return "There are no more entries to return.";
    case STG_E_WRITEFAULT:
      return "A disk error occurred during a write operation.";
    case STG_E_READFAULT:
      return "A disk error occurred during a read operation.";
    case STG_E_SHAREVIOLATION:
      return "A share violation has occurred: the file is in use.";
    case STG_E_LOCKVIOLATION:
      return "A lock violation has occurred.";
    case STG_E_FILEALREADYEXISTS:
      return "The file already exists or is not a compound file.";
    case STG_E_INVALIDPARAMETER:
      return "Invalid parameter error.";
    case STG_E_MEDIUMFULL:
      return "There is insufficient disk space to complete the operation.";
    case STG_E_INVALIDNAME:
      return "The name is not valid.";
    case STG_E_INVALIDHEADER:
      return "The compound file has an invalid header.";
    case STG_E_UNKNOWN:
      return "An unexpected error occurred.";
    case STG_E_INVALIDFLAG:
      return "Invalid flag error.";
    case STG_E_REVERTED:
      return "The object has been invalidated by a revert operation.";
    case STG_E_DOCFILECORRUPT:
      return "The compound file is corrupt.";
    case STG_E_DOCFILETOOLARGE:
      return "The compound file is too large for the current implementation.";
    case STG_E_OLDFORMAT:
      return "The compound file was produced by an incompatible version of storage.";
    case E_OUTOFMEMORY:
      return "Not enough memory resources are available to complete this operation.";
    case E_INVALIDARG:
      return "The parameter is incorrect.";
    case E_POINTER:
      return "Invalid pointer.";
    case E_NOTIMPL:
      return "Not implemented.";
    case E_UNEXPECTED:
      return "Catastrophic failure.";
    case E_FAIL:
      return "Unspecified error.";
    default:
      break;
  }
  char text[48];
  std::snprintf(text, sizeof text, "Error 0x%08X.", static_cast<unsigned>(hr));
  return text;
}

}  // namespace qdx::storage
