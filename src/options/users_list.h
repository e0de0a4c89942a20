// The users list of a board in memory: the names the user writes to often,
// offered as addressees, and the one selected (where the next forward or
// copy starts). The profile keeps it through LoadUsers/SaveUsers
// (core/settings.h), which store every name as typed.
//
// The selection is an index into the names or -1 (none); every change keeps
// it inside the list, so it can always be used as an index when it is not -1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tazlon {

inline constexpr std::size_t kUserNameMax = 63;  // characters a name
inline constexpr std::size_t kUsersMax = 64;     // names the profile keeps

class UsersList {
 public:
  UsersList() = default;
  explicit UsersList(std::vector<std::string> names, int selected = -1);

  const std::vector<std::string>& names() const { return m_names; }
  std::size_t size() const { return m_names.size(); }
  bool empty() const { return m_names.empty(); }
  // -1 when nothing is selected; otherwise a valid index.
  int selected() const { return m_selected; }
  std::string selectedName() const;
  // Selects `index`, kept inside the list (-1 for an empty list).
  void Select(int index);

  enum class Add { Added, Empty, Full };
  // Appends `name` (blanks around it dropped, cut to 63 characters) and
  // selects it. Empty names and a 65th name are refused.
  Add Append(std::string_view name);
  // Removes the selected name; the last name becomes selected.
  void RemoveSelected();

  // Takes the dialog's choice: item `index` of the list, or with -1 the
  // typed `text`: a name already listed (exact spelling) is selected, a new
  // one appended and selected. `outcome` tells Full when a new name found no
  // room: the name is still returned (for this one message) and not listed.
  // Returns the chosen name ("" when nothing was chosen or typed).
  std::string Take(int index, std::string_view text, Add* outcome = nullptr);

 private:
  std::vector<std::string> m_names;
  int m_selected = -1;
};

// `text` without the blanks around it.
std::string TrimBlanks(std::string_view text);

}  // namespace tazlon
