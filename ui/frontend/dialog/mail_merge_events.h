// The MailMerge object's events as the main dialog raises them: requests to the host
// through the bound sink getter, each with its parameter bag read back. A request
// without a connected sink changes nothing. GUI thread only.
#pragma once

#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/variant.h"
#include "shared/host_request.h"
#include "ui/dialogs/group_request.h"

namespace qdx {

class TLeadersStore;

// Fires one event on its sink, when one is connected; every argument by value.
void FireMailMergeEvent(const TEventSinkProvider& sinks, std::u16string_view name, DISPID id,
                        std::vector<Variant> args);
// Fires one event with its positional arguments and a bag filled with values; the
// bag's answers.
EventAnswers AskHost(const TEventSinkProvider& sinks, std::u16string_view name, DISPID id,
                     std::vector<Variant> positional, std::vector<NamedValue> values);

// OnRequestLeaders: the users a follow-up can be for, into leaders. The host's error
// (or a default one) is shown when it fails.
void RequestLeaders(const TEventSinkProvider& sinks, const WideString& userID,
                    TLeadersStore& leaders);
// OnMergePreview for the template window: the host merges templateFile for the record
// entityID; text gets the host's "Error", mergedFileName its "MergedFileName", which
// is shown when show asks for it.
void RequestMergePreview(const TEventSinkProvider& sinks, const WideString& templateFile,
                         const WideString& entityID, Variant& mergedFileName, bool& show,
                         WideString& text);
// OnRequestRebuildSchema for the template window: the host's "Error" and "Success".
void RequestTemplateSchemaRebuild(const TEventSinkProvider& sinks, Variant& error,
                                  Variant& success);
// OnMerge with the merge document.
void RaiseOnMerge(const TEventSinkProvider& sinks, IDispatch* document);

}  // namespace qdx
