#include "options/users_list.h"

namespace tazlon {

std::string TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

UsersList::UsersList(std::vector<std::string> names, int selected) : m_names(std::move(names)) {
  if (m_names.size() > kUsersMax) m_names.resize(kUsersMax);
  Select(selected);
}

std::string UsersList::selectedName() const {
  return m_selected < 0 ? std::string() : m_names[static_cast<std::size_t>(m_selected)];
}

void UsersList::Select(int index) {
  if (m_names.empty()) {
    m_selected = -1;
  } else if (index < 0) {
    m_selected = -1;
  } else {
    m_selected = std::min(index, static_cast<int>(m_names.size()) - 1);
  }
}

UsersList::Add UsersList::Append(std::string_view name) {
  std::string n = TrimBlanks(name);
  if (n.size() > kUserNameMax) n = TrimBlanks(n.substr(0, kUserNameMax));
  if (n.empty()) return Add::Empty;
  if (m_names.size() >= kUsersMax) return Add::Full;
  m_names.push_back(std::move(n));
  m_selected = static_cast<int>(m_names.size()) - 1;
  return Add::Added;
}

void UsersList::RemoveSelected() {
  if (m_selected < 0 || m_names.empty()) return;
  m_names.erase(m_names.begin() + m_selected);
  m_selected = static_cast<int>(m_names.size()) - 1;
}

std::string UsersList::Take(int index, std::string_view text, Add* outcome) {
  if (outcome) *outcome = Add::Added;
  if (index >= 0 && index < static_cast<int>(m_names.size())) {
    m_selected = index;
    return m_names[static_cast<std::size_t>(index)];
  }
  std::string typed = TrimBlanks(text);
  if (typed.size() > kUserNameMax) typed = TrimBlanks(typed.substr(0, kUserNameMax));
  if (typed.empty()) {
    if (outcome) *outcome = Add::Empty;
    return {};
  }
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    if (m_names[i] == typed) {
      m_selected = static_cast<int>(i);
      return typed;
    }
  }
  const Add added = Append(typed);
  if (outcome) *outcome = added;
  return typed;
}

}  // namespace tazlon
