// The enumerations and status codes of the data-access objects, with the
// platform's numeric values, so that code and stored record sets agree with
// what callers and peers expect. Header-only; any thread.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/com/hresult.h"

namespace qdx::ado {

// Field and parameter data types (the OLE DB type codes).
enum DataTypeEnum : int {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBSTR = 8,
  adError = 10,
  adBoolean = 11,
  adVariant = 12,
  adDecimal = 14,
  adTinyInt = 16,
  adUnsignedTinyInt = 17,
  adUnsignedSmallInt = 18,
  adUnsignedInt = 19,
  adBigInt = 20,
  adUnsignedBigInt = 21,
  adGUID = 72,
  adBinary = 128,
  adChar = 129,
  adWChar = 130,
  adNumeric = 131,
  adDBDate = 133,
  adDBTime = 134,
  adDBTimeStamp = 135,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
  adLongVarWChar = 203,
  adVarBinary = 204,
  adLongVarBinary = 205,
};

enum CursorLocationEnum : int { adUseServer = 2, adUseClient = 3 };
enum CursorTypeEnum : int {
  adOpenUnspecified = -1,
  adOpenForwardOnly = 0,
  adOpenKeyset = 1,
  adOpenDynamic = 2,
  adOpenStatic = 3,
};
enum LockTypeEnum : int {
  adLockUnspecified = -1,
  adLockReadOnly = 1,
  adLockPessimistic = 2,
  adLockOptimistic = 3,
  adLockBatchOptimistic = 4,
};
enum CommandTypeEnum : int {
  adCmdUnspecified = -1,
  adCmdText = 1,
  adCmdTable = 2,
  adCmdStoredProc = 4,
  adCmdUnknown = 8,
  adCmdTableDirect = 512,
};
// Execute options, combined with a command type by bitwise or.
inline constexpr long adOptionUnspecified = -1;
inline constexpr long adExecuteNoRecords = 0x80;
enum EditModeEnum : int { adEditNone = 0, adEditInProgress = 1, adEditAdd = 2, adEditDelete = 4 };
enum ObjectStateEnum : int { adStateClosed = 0, adStateOpen = 1 };
enum FilterGroupEnum : int {
  adFilterNone = 0,
  adFilterPendingRecords = 1,
  adFilterAffectedRecords = 2,
  adFilterFetchedRecords = 3,
  adFilterConflictingRecords = 5,
};
enum AffectEnum : int {
  adAffectCurrent = 1,
  adAffectGroup = 2,
  adAffectAll = 3,
  adAffectAllChapters = 4
};
enum MarshalOptionsEnum : int { adMarshalAll = 0, adMarshalModifiedOnly = 1 };
enum ParameterDirectionEnum : int {
  adParamUnknown = 0,
  adParamInput = 1,
  adParamOutput = 2,
  adParamInputOutput = 3,
  adParamReturnValue = 4,
};
enum CursorOptionEnum : std::int32_t {
  adHoldRecords = 0x100,
  adMovePrevious = 0x200,
  adAddNew = 0x01000400,
  adDelete = 0x01000800,
  adUpdate = 0x01008000,
  adBookmark = 0x2000,
  adApproxPosition = 0x4000,
  adUpdateBatch = 0x10000,
  adResync = 0x20000,
  adNotify = 0x40000,
  adFind = 0x80000,
  adSeek = 0x400000,
  adIndex = 0x800000,
};
// Record status bits after a batch update.
enum RecordStatusEnum : int {
  adRecOK = 0,
  adRecNew = 0x1,
  adRecModified = 0x2,
  adRecDeleted = 0x4,
  adRecUnmodified = 0x8,
  adRecInvalid = 0x10,
  adRecMultipleChanges = 0x40,
  adRecPendingChanges = 0x80,
  adRecCanceled = 0x100,
  adRecCantRelease = 0x400,
  adRecConcurrencyViolation = 0x800,
  adRecIntegrityViolation = 0x1000,
  adRecMaxChangesExceeded = 0x2000,
  adRecObjectOpen = 0x4000,
  adRecOutOfMemory = 0x8000,
  adRecPermissionDenied = 0x10000,
  adRecSchemaViolation = 0x20000,
  adRecDBDeleted = 0x40000,
};
enum FieldAttributeEnum : int {
  adFldMayDefer = 0x2,
  adFldUpdatable = 0x4,
  adFldUnknownUpdatable = 0x8,
  adFldFixed = 0x10,
  adFldIsNullable = 0x20,
  adFldMayBeNull = 0x40,
  adFldLong = 0x80,
  adFldRowID = 0x100,
  adFldKeyColumn = 0x8000,
};
enum PositionEnum : int { adPosUnknown = -1, adPosBOF = -2, adPosEOF = -3 };
enum SearchDirectionEnum : int { adSearchForward = 1, adSearchBackward = -1 };

// ADOX column attributes.
enum ColumnAttributesEnum : int { adColFixed = 1, adColNullable = 2 };

// Status codes. The provider's codes are HRESULTs of facility ITF; the object
// model's own codes are 0x800A0000 plus the ADO error number.
inline constexpr HRESULT DB_E_CANTCONVERTVALUE = static_cast<HRESULT>(0x80040E07);
inline constexpr HRESULT DB_E_NOTABLE = static_cast<HRESULT>(0x80040E37);
inline constexpr HRESULT DB_E_ERRORSINCOMMAND = static_cast<HRESULT>(0x80040E14);
inline constexpr HRESULT DB_E_INTEGRITYVIOLATION = static_cast<HRESULT>(0x80040E2F);
inline constexpr HRESULT DB_E_SCHEMAVIOLATION = static_cast<HRESULT>(0x80040E0A);
inline constexpr HRESULT DB_E_DUPLICATETABLEID = static_cast<HRESULT>(0x80040E3F);
inline constexpr HRESULT DB_E_BADCOLUMNID = static_cast<HRESULT>(0x80040E11);
inline constexpr HRESULT DB_E_NOINDEX = static_cast<HRESULT>(0x80040E35);
inline constexpr HRESULT DB_E_CONCURRENCYVIOLATION = static_cast<HRESULT>(0x80040E38);
inline constexpr HRESULT DB_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x80040E10);
inline constexpr HRESULT DB_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040E53);
inline constexpr HRESULT DB_E_CANTFETCHBACKWARDS = static_cast<HRESULT>(0x80040E24);
inline constexpr HRESULT DB_SEC_E_AUTH_FAILED = static_cast<HRESULT>(0x80040E4D);

inline constexpr HRESULT adErrItemNotFound = static_cast<HRESULT>(0x800A0CC1);         // 3265
inline constexpr HRESULT adErrNoCurrentRecord = static_cast<HRESULT>(0x800A0BCD);      // 3021
inline constexpr HRESULT adErrInvalidArgument = static_cast<HRESULT>(0x800A0BB9);      // 3001
inline constexpr HRESULT adErrFeatureNotAvailable = static_cast<HRESULT>(0x800A0CB3);  // 3251
inline constexpr HRESULT adErrObjectClosed = static_cast<HRESULT>(0x800A0E78);         // 3704
inline constexpr HRESULT adErrObjectOpen = static_cast<HRESULT>(0x800A0E79);           // 3705
inline constexpr HRESULT adErrProviderNotFound = static_cast<HRESULT>(0x800A0E7A);     // 3706
inline constexpr HRESULT adErrInvalidConnection = static_cast<HRESULT>(0x800A0E7D);    // 3709
inline constexpr HRESULT adErrDataConversion = static_cast<HRESULT>(0x800A0D5C);       // 3421
inline constexpr HRESULT adErrInvalidTransaction = static_cast<HRESULT>(0x800A0CAE);   // 3246
inline constexpr HRESULT adErrIllegalOperation = static_cast<HRESULT>(0x800A0C93);     // 3219

// What a statement's result may hold as it is loaded whole (a client-side or
// static record set): the rows, and the bytes of their texts and binaries. Past either the
// provider stops fetching and the statement fails with ResultTooLarge, so that
// memory never holds much more than the bounds. Unbounded by default.
struct ResultBounds {
  std::uint64_t rows = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max();
  bool bounded() const {
    return rows != std::numeric_limits<std::uint64_t>::max() ||
           bytes != std::numeric_limits<std::uint64_t>::max();
  }
};

}  // namespace qdx::ado
