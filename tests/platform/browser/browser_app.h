// The one QApplication of the browser tests, made as WebEngine needs it, and a wait
// that serves the page's events meanwhile. Test thread only.
#pragma once

#include <QApplication>
#include <functional>

namespace qdx::test {

QApplication& browserApplication();
// Serves events until condition holds or 30 s have passed; gives the condition.
bool serveUntil(const std::function<bool()>& condition);

}  // namespace qdx::test
