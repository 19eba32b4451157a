// The sales-library files transfer: finds documents of the CRM's sales library
// (LIBRARYDOCS, LIBRARYDIRS and the files under the library folder) by FileID or by
// the path the caller knows, and returns their details and, where the caller cannot
// read the library folder itself, their contents. Only files inside the library
// folder are read. The HTTP class posts to the server's "GetLibraryFiles" method.
// Objects belong to their transfer's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/transfer.h"
#include "shared/transfer_items.h"

namespace qdx {

// How library files are selected.
enum TSLFTranferType : std::uint8_t {
  ttMailMergeEngine,  // by FileID through the database
  ttSalesLibrary,     // by the path the caller already knows
};

class TSalesLibraryFile : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TSalesLibraryFile)
 public:
  std::u16string Abstract_;
  DATE CreateDate = 0;
  std::u16string Description;
  std::string DirID;
  bool Downloaded = false;
  std::u16string DownloadError;
  std::int32_t ErrorCode = 0;
  DATE ExpireDate = 0;
  bool Expires = false;
  std::string FileID;
  std::u16string FileName;
  std::int32_t FileSize = 0;
  bool Found = false;
  std::u16string FullyQualifiedLocalPath;
  std::u16string FullyQualifiedServerPath;
  std::int32_t LocalCRC32 = 0;
  DATE LocalModifiedDate = 0;
  bool LocalPath = false;
  std::u16string Path;
  bool Processed = false;
  DATE RevisionDate = 0;
  DATE ServerModifiedDate = 0;
  std::u16string Status;
  bool UseLocalFile = false;
  // The file's content; in an answer, a part of the answer's temporary file.
  BinaryData Data;

  void assign(const vcl::TPersistent& source) override;
  void defineProperties(vcl::TFiler& filer) override;
};

class TSalesLibraryFiles : public vcl::TCollectionOf<TSalesLibraryFile> {
  QDX_VCL_CLASS(TSalesLibraryFiles)
 public:
  TSalesLibraryFile& Add() { return add(); }
  TSalesLibraryFile& GetItem(int index) const { return items(index); }
  // Every FileID as an SQL string literal, joined by commas.
  std::string GetFileIDList() const;
  // The first item whose FileID equals id ignoring case; null for an empty id.
  TSalesLibraryFile* FindByFileID(std::string_view id) const;
  void ResetResults();
};

struct TSalesLibraryFilesPayload {
  WideString LibraryPath;
  TSalesLibraryFiles SalesLibraryFiles;
  TSLFTranferType TransferType = ttMailMergeEngine;
  WideString WebClientLibraryPath;  // published by the HTTP class only
  WideString UserID;
  void assign(const TSalesLibraryFilesPayload& source);
};

namespace library_msg {
inline constexpr char kNoLibraryPath[] = "The LibraryPath has not been defined.";
inline constexpr char kNoWebClientLibraryPath[] = "The WebClientLibraryPath has not been defined.";
inline constexpr char kLibraryNotFound[] = "The Library path \"%s\" could not be found.";
inline constexpr char kNoFileID[] = "The FileID was not defined.";
inline constexpr char kNoServerPath[] = "The FullyQualifiedServerPath was undefined.";
inline constexpr char kOutsideFolder[] = "The file \"%s\" lies outside the library folder.";
}  // namespace library_msg

class THTTPSalesLibraryFilesTransfer : public TCustomHTTPTransfer {
  QDX_VCL_CLASS(THTTPSalesLibraryFilesTransfer)
 public:
  TSalesLibraryFilesPayload Payload;
  // ETransferError without a LibraryPath or a WebClientLibraryPath.
  void Execute() override;
  AnswerBounds AnswerLimits() const override { return kLibraryAnswerBounds; }

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
};

class TNativeSalesLibraryFilesTransfer : public TCustomNativeTransfer {
  QDX_VCL_CLASS(TNativeSalesLibraryFilesTransfer)
 public:
  TSalesLibraryFilesPayload Payload;
  // ETransferError without a LibraryPath, before OnTransferBegin.
  void Execute() override;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
  void DoWork(ado::Connection& connection) override;
};

// root (with its trailing separator), the library folder path with one leading
// separator dropped, and the file name; either separator is read as a folder's.
std::u16string LibraryFilePath(std::u16string_view root, std::u16string_view folder,
                               std::u16string_view fileName);

// Loads the file P into the item unless its cached copy is current.
void LoadLibraryFileData(TSalesLibraryFile& item, const std::u16string& path);

void RegisterSalesLibraryFilesClasses();

}  // namespace qdx
