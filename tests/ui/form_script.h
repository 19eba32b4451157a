// What a scripted user does in a form the prompt hook shows: the next form shown is
// worked by a function, and its controls are found by object name.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <functional>

#include "platform/win/message_box.h"

namespace qdx::test {

// The next form the prompt hook shows is worked by f, whose value is its modal result.
inline void work(std::function<int(QWidget&)> f) {
  PromptAnswer answer;
  answer.workForm = std::move(f);
  prompt_script::pushAnswer(answer);
}

// The form's control of that object name; a failure when there is none.
template <class T>
T* child(QWidget& form, const char* name) {
  T* found = form.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

inline void click(QWidget& form, const char* name) {
  if (auto* button = child<QAbstractButton>(form, name)) button->click();
}

}  // namespace qdx::test
