#include "host/webserver/get_records.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "host/webserver/provider_name.h"
#include "platform/ado/ado_query.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "platform/base/exception.h"
#include "platform/vcl/filer.h"

namespace qdx::webserver {
namespace {

bool isWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c == u'$' || c == u'#' || c > 0x7F;
}

// Words outside literals, quoted names and comments, in order; a ';' outside them is
// the word ";". False for an unterminated literal, name or comment.
bool scanWords(std::u16string_view s, std::vector<std::u16string>& words) {
  std::size_t i = 0;
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
      const char16_t close = c == u'[' ? u']' : c;
      ++i;
      for (;;) {
        if (i >= s.size()) return false;
        if (s[i] == close) {
          // A doubled quote stays inside the literal.
          if (close != u']' && i + 1 < s.size() && s[i + 1] == close) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    } else if (c == u'-' && i + 1 < s.size() && s[i + 1] == u'-') {
      while (i < s.size() && s[i] != u'\n') ++i;
    } else if (c == u'/' && i + 1 < s.size() && s[i + 1] == u'*') {
      const std::size_t end = s.find(u"*/", i + 2);
      if (end == std::u16string_view::npos) return false;
      i = end + 2;
    } else if (c == u';') {
      words.emplace_back(u";");
      ++i;
    } else if (isWordChar(c)) {
      const std::size_t start = i;
      while (i < s.size() && isWordChar(s[i])) ++i;
      words.emplace_back(s.substr(start, i - start));
    } else {
      ++i;
    }
  }
  return true;
}

}  // namespace

bool IsSingleSelect(std::u16string_view sql) {
  std::vector<std::u16string> words;
  if (!scanWords(sql, words) || words.empty() || !SameText(words.front(), u"SELECT")) return false;
  bool ended = false;
  for (const std::u16string& word : words) {
    if (word == u";") {
      ended = true;
    } else if (ended || SameText(word, u"INTO")) {
      return false;
    }
  }
  return true;
}

void QueryCanceller::cancel() {
  std::lock_guard lock(m_lock);
  m_cancelled = true;
  if (m_connection) m_connection->Cancel();
}

void QueryCanceller::attach(std::shared_ptr<ado::Connection> connection) {
  std::lock_guard lock(m_lock);
  if (m_cancelled) throw Exception(kQueryCancelled);
  m_connection = std::move(connection);
}

void QueryCanceller::throwIfCancelled() {
  std::lock_guard lock(m_lock);
  if (m_cancelled) throw Exception(kQueryCancelled);
}

void QueryCanceller::detach() {
  std::lock_guard lock(m_lock);
  m_connection.reset();
}

zip::MemoryArchive GetRecords(const zip::MemoryArchive& request, const ServerOptions& options,
                              QueryCanceller& canceller) {
  std::vector<std::unique_ptr<TADOCommand>> commands;
  for (std::size_t i = 0; i < request.count(); ++i) {
    auto command = std::make_unique<TADOCommand>();
    vcl::ReadComponentFromBytes(request.entry(i).content, *command,
                                [](vcl::TReader&, const std::string&, bool& handled) {
                                  // Properties this server does not know are skipped.
                                  handled = true;
                                });
    if (!IsProviderNameRequest(*command) &&
        (command->CommandType != cmdText || !IsSingleSelect(command->CommandText)))
      throw Exception(kOnlySelect);
    commands.push_back(std::move(command));
  }

  auto connection = ado::Connection::create();
  connection->putCursorLocation(ado::adUseClient);
  connection->Open(options.databaseConnectionString);
  // Detached before the connection closes: a cancel never meets a closing session.
  struct Attachment {
    QueryCanceller& canceller;
    ~Attachment() { canceller.detach(); }
  } attachment{canceller};
  canceller.attach(connection);
  zip::MemoryArchive answer;
  std::uint64_t rows = 0, bytes = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    canceller.throwIfCancelled();
    if (IsProviderNameRequest(*commands[i])) PrepareProviderNameAnswer(*commands[i], *connection);
    ado::Command command;
    command.ActiveConnection = connection;
    command.CommandText = commands[i]->CommandText;
    command.CommandType = ado::adCmdText;
    commands[i]->Parameters.appendTo(command);
    // What is left of the answer's bounds: the provider stops fetching past them, so
    // a huge result never reaches memory whole.
    ado::ResultBounds bounds;
    bounds.rows = options.maxAnswerRows - rows;
    bounds.bytes = options.maxAnswerBytes - bytes;
    connection->putResultBounds(bounds);
    auto rs = ado::Recordset::create();
    rs->putCursorLocation(ado::adUseClient);
    try {
      rs->Open(command, ado::adOpenStatic, ado::adLockBatchOptimistic);
    } catch (const ado::ResultTooLarge& e) {
      throw Exception(e.rows() ? kTooManyRows : kTooManyBytes);
    }
    rs->putActiveConnection(nullptr);
    rows += static_cast<std::uint64_t>(std::max(rs->RecordCount(), 0L));
    const std::string xml = rs->saveXml();
    bytes += xml.size();
    if (bytes > options.maxAnswerBytes) throw Exception(kTooManyBytes);
    answer.add(request.entry(i).name, std::vector<std::uint8_t>(xml.begin(), xml.end()));
  }
  canceller.detach();
  connection->Close();
  return answer;
}

}  // namespace qdx::webserver
