// The windows the History tab's fields are filled through: the pick list of a result,
// regarding, category or priority edit (which list depends on the activity type and
// the field) and the notes editor of a notes memo. GUI thread only.
#pragma once

class QLineEdit;
class QPlainTextEdit;

namespace qdx {

class TMailMergeSession;

// The pick list of (activity type, field) of THistoryPage for the edit, over the session's
// connection; the chosen row is kept in the edit's "tag" and preselected next time. True when the
// user chose one; a pair without a list is shown as an error.
bool ChoosePickListValue(const TMailMergeSession& session, QLineEdit& edit, int activityType,
                         int field);
// The memo's text in the notes editor, taken back on OK.
void EditNotesOf(QPlainTextEdit& memo);

}  // namespace qdx
