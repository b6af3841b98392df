/*
 * Keeps typed values by key in one map in memory and moves those whose key contains "save_" to and
 * from a text file. The setters and Offset methods change the map; the typed getters throw when an
 * entry holds another kind. Saving goes through SerializeSaveKeys and valueLine, which write three
 * lines per entry: type tag, key, value. Restoring goes through RestoreRecords and readValue and
 * only fills keys that the map lacks. Save and Restore build the path from "account_id", so that
 * entry must be set before either is called.
 */
#include "src/core/MyPlayerPrefs.h"

#include <charconv>
#include <filesystem>
#include <map>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Prefs.h"
#include "src/core/BuildSettings.h"

namespace tessar {
namespace {
// Built on the first call, so it can be used during the start-up of other static objects.
std::map<std::string, MyPlayerPrefs::Entry>& store() {
  static std::map<std::string, MyPlayerPrefs::Entry> s;
  return s;
}

// The cases follow the order of the alternatives in Entry; inserting or moving one there means
// changing the numbers here.
const char* kindName(const MyPlayerPrefs::Entry& e) {
  switch (e.index()) {
    case 0: return "null";
    case 1: return "an integer";
    case 2: return "a float";
    case 3: return "a text";
    case 4: return "a vector";
    case 5: return "a quaternion";
    default: return "an object";
  }
}

// Never returns, which is why the getters can end with this call and no return statement.
[[noreturn]] void castError(const char* op, const std::string& key, const MyPlayerPrefs::Entry& e) {
  throw PrefsCastError(std::string("MyPlayerPrefs.") + op + ": \"" + key + "\" holds " + kindName(e));
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Makes line breaks and zero bytes visible, so a bad key or folder name stays on one log line.
std::string printable(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\0') out += "\\0";
    else out += c;
  }
  return out;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A name used as one folder level under the user data folder.
bool isFolderName(std::string_view s) {
  // The length 3 is needed: without it the view would end at the zero byte and that byte would not
  // be searched for. An empty name is refused, and so is ".." anywhere, even in "a..b".
  return !s.empty() && s.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         s.find("..") == std::string_view::npos;
}

// "\r\n" counts as one break, and a break at the very end adds no extra line. Empty lines in
// between are kept, because an empty text value is stored as an empty line and dropping it would
// shift the records after it. The views point into text, which must outlive them.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Gives one part more than there are commas, empty ones included: "1,,2" gives three parts, and an
// empty line gives one empty part.
std::vector<std::string_view> splitComma(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(',', start);
    parts.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

// The value line of one entry, or none (logged) when the entry cannot be written.
std::optional<std::string> valueLine(const std::string& key, const MyPlayerPrefs::Entry& e, std::string& tag) {
  auto skip = [&](const std::string& why) -> std::optional<std::string> {
    engine::logError("MyPlayerPrefs: \"" + printable(key) + "\" not written: " + why);
    return std::nullopt;
  };
  // The reader counts three lines per record, so a break inside a key or a text would shift
  // everything that follows. Such an entry is left out instead.
  if (hasLineBreak(key)) return skip("its key holds a line break");
  using P = MyPlayerPrefs;
  if (auto* i = std::get_if<int32_t>(&e)) {
    tag = P::TagInt();
    return std::to_string(*i);
  }
  if (auto* f = std::get_if<float>(&e)) {
    tag = P::TagFloat();
    return P::FloatText(*f);
  }
  if (auto* s = std::get_if<std::string>(&e)) {
    if (hasLineBreak(*s)) return skip("its text holds a line break");
    tag = P::TagString();
    return *s;
  }
  if (auto* v = std::get_if<engine::Vec3>(&e)) {
    tag = P::TagVector3();
    return P::FloatText(v->x) + "," + P::FloatText(v->y) + "," + P::FloatText(v->z);
  }
  if (auto* q = std::get_if<engine::Quat>(&e)) {
    tag = P::TagQuaternion();
    return P::FloatText(q->x) + "," + P::FloatText(q->y) + "," + P::FloatText(q->z) + "," + P::FloatText(q->w);
  }
  // Null has no tag, so after a restore into an empty map the key is absent, not null.
  if (std::holds_alternative<std::monostate>(e)) return skip("it holds null");
  return skip("it holds a value of a kind that has no writer");
}

// There are three ways to fail. An unknown tag gives no value, so the caller skips the record; a
// bad integer or float gives -1; a bad vector or quaternion gives a null entry. The last two are
// logged and still count as values, so they are stored if the key is free.
std::optional<MyPlayerPrefs::Entry> readValue(std::string_view tag, std::string_view line) {
  using P = MyPlayerPrefs;
  auto err = [&](const char* what) { engine::logError(std::string(what) + std::string(line)); };
  if (tag == P::TagInt()) {
    if (auto v = P::ParseInt(line)) return MyPlayerPrefs::Entry(*v);
    err("error: Int_Deserialize() fail! str:");
    return MyPlayerPrefs::Entry(int32_t(-1));
  }
  if (tag == P::TagFloat()) {
    if (auto v = P::ParseFloat(line)) return MyPlayerPrefs::Entry(*v);
    err("error: Float_Deserialize() fail! str:");
    return MyPlayerPrefs::Entry(-1.0f);
  }
  if (tag == P::TagString()) return MyPlayerPrefs::Entry(std::string(line));
  bool vec = tag == P::TagVector3();
  if (vec || tag == P::TagQuaternion()) {
    auto parts = splitComma(line);
    // A vector needs exactly three parts and a quaternion four, so f below is never overrun.
    if (parts.size() != (vec ? 3u : 4u)) {
      err(vec ? "error: Vector3_Deserialize() fail 1 ! str:" : "error: Quaternion_Deserialize() fail 1 ! str:");
      return MyPlayerPrefs::Entry();
    }
    float f[4] = {};
    for (size_t i = 0; i < parts.size(); ++i) {
      auto v = P::ParseFloat(parts[i]);
      if (!v) {
        err(vec ? "error: Vector3_Deserialize() fail 2 ! str:" : "error: Quaternion_Deserialize() fail 2 ! str:");
        return MyPlayerPrefs::Entry();
      }
      f[i] = *v;
    }
    if (vec) return MyPlayerPrefs::Entry(engine::Vec3(f[0], f[1], f[2]));
    engine::Quat q;
    q.x = f[0];
    q.y = f[1];
    q.z = f[2];
    q.w = f[3];
    return MyPlayerPrefs::Entry(q);
  }
  return std::nullopt;
}

void writeRecords(const std::string& path) {
  std::string err;
  if (!engine::writeFileAtomic(path, MyPlayerPrefs::SerializeSaveKeys(), &err))
    throw std::runtime_error("MyPlayerPrefs: cannot write " + path + ": " + err);
}
}  // namespace

// to_chars without a precision writes the shortest text that reads back as the same float,
// whatever the locale: 0.1f gives "0.1". 64 bytes are ample for it.
std::string MyPlayerPrefs::FloatText(float f) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

std::optional<float> MyPlayerPrefs::ParseFloat(std::string_view s) {
  s = trim(s);
  // from_chars does not accept a leading plus sign, so one is removed: " +1.5 " gives 1.5.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  float v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up, so "1.5x" gives none, as does a number out of the range of
  // float.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<int32_t> MyPlayerPrefs::ParseInt(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int32_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // "12.5" gives none because parsing stops at the dot, and "2147483648" gives none because it
  // exceeds int32_t.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

void MyPlayerPrefs::SetInt(const std::string& key, int32_t i) { store()[key] = i; }
void MyPlayerPrefs::SetFloat(const std::string& key, float f) { store()[key] = f; }
void MyPlayerPrefs::SetString(const std::string& key, std::optional<std::string> str) {
  if (str)
    store()[key] = std::move(*str);
  else
    store()[key] = std::monostate{};
}

// Text, vectors and quaternions are unpacked into their own kinds, so that GetString can read the
// text and valueLine can write all three. Other values stay wrapped as an object: a number set
// here is not seen by GetInt or GetFloat as theirs, and valueLine skips it.
void MyPlayerPrefs::SetObject(const std::string& key, const engine::Value& obj) {
  auto& slot = store()[key];
  if (obj.isNull())
    slot = std::monostate{};
  else if (obj.isString())
    slot = obj.asString();
  else if (obj.is<engine::Vec3>())
    slot = obj.asVec3();
  else if (obj.is<engine::Quat>())
    slot = obj.asQuat();
  else
    slot = obj;
}

// The pointer leads into the map itself. It stays good while other keys are added, but not after
// this key is erased.
const MyPlayerPrefs::Entry* MyPlayerPrefs::Find(const std::string& key) {
  auto it = store().find(key);
  return it == store().end() ? nullptr : &it->second;
}

int32_t MyPlayerPrefs::GetInt(const std::string& key) {
  auto* e = Find(key);
  // A missing key and a stored -1 look the same to the caller; HasKey tells them apart. GetFloat
  // does likewise.
  if (!e) return -1;
  if (auto* i = std::get_if<int32_t>(e)) return *i;
  castError("GetInt", key, *e);
}

float MyPlayerPrefs::GetFloat(const std::string& key) {
  auto* e = Find(key);
  if (!e) return -1;
  if (auto* f = std::get_if<float>(e)) return *f;
  castError("GetFloat", key, *e);
}

// A missing key gives an empty text, while a key that holds null gives no value.
std::optional<std::string> MyPlayerPrefs::GetString(const std::string& key) {
  auto* e = Find(key);
  if (!e) return std::string();
  if (auto* s = std::get_if<std::string>(e)) return *s;
  if (std::holds_alternative<std::monostate>(*e)) return std::nullopt;
  castError("GetString", key, *e);
}

// A missing key and a stored null both give an empty Value; no kind is refused here.
engine::Value MyPlayerPrefs::GetObject(const std::string& key) {
  auto* e = Find(key);
  if (!e) return {};
  return std::visit(
      [](const auto& v) -> engine::Value {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>)
          return {};
        else
          return engine::Value(v);
      },
      *e);
}

// A missing key counts as 0, so the offset becomes the value. Adding 1 to 2147483647 gives
// -2147483648.
void MyPlayerPrefs::OffsetInt(const std::string& key, int32_t i) {
  auto it = store().find(key);
  if (it == store().end()) return SetInt(key, i);
  auto* cur = std::get_if<int32_t>(&it->second);
  if (!cur) castError("OffsetInt", key, it->second);
  // Wraps like the 32-bit sum it stands for.
  *cur = static_cast<int32_t>(static_cast<uint32_t>(*cur) + static_cast<uint32_t>(i));
}

void MyPlayerPrefs::OffsetFloat(const std::string& key, float f) {
  auto it = store().find(key);
  if (it == store().end()) return SetFloat(key, f);
  auto* cur = std::get_if<float>(&it->second);
  if (!cur) castError("OffsetFloat", key, it->second);
  *cur += f;
}

void MyPlayerPrefs::OffsetString(const std::string& key, const std::optional<std::string>& val) {
  auto* e = Find(key);
  // With a missing key and no val this stores null. If the key already holds null, the line at the
  // end stores an empty text instead.
  if (!e) return SetString(key, val);
  std::string cur;
  if (auto* s = std::get_if<std::string>(e))
    cur = *s;
  else if (!std::holds_alternative<std::monostate>(*e))
    castError("OffsetString", key, *e);
  store()[key] = cur + val.value_or("");
}

void MyPlayerPrefs::DeleteKey(const std::string& key) { store().erase(key); }
bool MyPlayerPrefs::HasKey(const std::string& key) { return store().count(key) > 0; }

// Matches "save" anywhere in the key, a wider set than the "save_" that SerializeSaveKeys writes:
// "autosave" is erased here but never written there.
void MyPlayerPrefs::CleanSaveKeys() {
  std::erase_if(store(), [](const auto& kv) { return kv.first.find("save") != std::string::npos; });
}

void MyPlayerPrefs::Clear() { store().clear(); }

std::string MyPlayerPrefs::FilePath() { return engine::Paths::userData() + "/"; }

std::optional<std::string> MyPlayerPrefs::AccountFilePath() {
  std::string account;
  // An id that is missing or not a text leaves account empty, and isFolderName then refuses it
  // below.
  if (auto* e = Find("account_id")) {
    if (auto* s = std::get_if<std::string>(e)) account = *s;
  }
  // The account is a prefix of the setting's name: account "7" reads "7save_server_ip". If nothing
  // is set, the empty default is refused below as well.
  std::string ip = engine::Prefs::getString(account + "save_server_ip", "");
  int port = engine::Prefs::getInt(account + "save_server_port", 0);
  // Both become folder names: nothing may step out of the user data folder.
  if (!isFolderName(account)) {
    engine::logError("MyPlayerPrefs: the account id \"" + printable(account) + "\" cannot name a folder");
    return std::nullopt;
  }
  if (!isFolderName(ip)) {
    engine::logError("MyPlayerPrefs: the server address \"" + printable(ip) + "\" cannot name a folder");
    return std::nullopt;
  }
  // With account "7", address "s1" and port 80 this gives the user data folder, then "7/s1_80/"
  // and the file name.
  return FilePath() + account + "/" + ip + "_" + std::to_string(port) + "/" + m_FileName;
}

// Records come out in key order, as the map is sorted. An entry that valueLine refuses is left out
// whole, so the groups of three stay intact.
std::string MyPlayerPrefs::SerializeSaveKeys() {
  std::string out;
  for (auto& [key, e] : store()) {
    if (key.find("save_") == std::string::npos) continue;
    std::string tag;
    auto line = valueLine(key, e, tag);
    if (!line) continue;
    out += tag;
    out += '\n';
    out += key;
    out += '\n';
    out += *line;
    out += '\n';
  }
  return out;
}

void MyPlayerPrefs::RestoreRecords(std::string_view text) {
  auto lines = splitLines(text);
  // One or two lines left over at the end are ignored: seven lines give two records.
  for (size_t i = 0; i + 2 < lines.size(); i += 3) {
    auto tag = lines[i + NT_TYPE];
    std::string key(lines[i + NT_KEY]);
    auto value = readValue(tag, lines[i + NT_VALUE]);
    if (!value) {
      engine::logError("Restore() !m_ObjDeserializer_Dict.ContainsKey, type:" + std::string(tag));
      // Only this record is lost; the loop moves on by three lines and stays in step.
      continue;
    }
    // A value in memory always wins over the file.
    store().try_emplace(std::move(key), std::move(*value));
  }
}

void MyPlayerPrefs::Save() {
  // Outside the editor this does nothing and reports nothing.
  if (!BuildSettings::isEditor()) return;
  engine::logInfo("MyPlayerPrefs::Save()");
  auto path = AccountFilePath();
  if (!path) return;
  // Cuts the file name and the slash before it, leaving the folder to create.
  auto dir = path->substr(0, path->size() - std::string_view(m_FileName).size() - 1);
  if (!engine::createDirs(dir)) throw std::runtime_error("MyPlayerPrefs: cannot create the folder " + dir);
  std::string account;
  if (auto* e = Find("account_id"); e && std::holds_alternative<std::string>(*e)) account = std::get<std::string>(*e);
  // Must come before writeRecords: this key contains "save_", so the name goes into the file with
  // the rest. The entry also stays in memory.
  SetString("save_server_name", engine::Prefs::getString(account + "ye_server_name", ""));
  writeRecords(*path);
}

// Unlike Save, it also works outside the editor, and it needs neither an account nor a server
// address. A bare file name has no parent, so the folder test is passed over.
void MyPlayerPrefs::SaveSpecailDir(const std::string& finalName) {
  // The caller's folder must exist; this one creates none.
  auto parent = std::filesystem::path(finalName).parent_path();
  if (!parent.empty() && !engine::dirExists(parent.string()))
    throw std::runtime_error("MyPlayerPrefs: the folder of " + finalName + " does not exist");
  writeRecords(finalName);
}

bool MyPlayerPrefs::Restore() {
  auto path = AccountFilePath();
  if (!path || !engine::fileExists(*path)) return false;
  // A file below the minimum size is neither read nor deleted.
  if (engine::fileSize(*path) < static_cast<long long>(kMinRestoreBytes)) return false;
  auto text = engine::readFileBytes(*path);
  if (!text) throw std::runtime_error("MyPlayerPrefs: cannot read " + *path);
  RestoreRecords(*text);
  // The file is deleted only after its records are in memory, so a failed read leaves it in place.
  // If the delete fails, that is only logged and the result is still true.
  if (!engine::removeFile(*path)) engine::logError("MyPlayerPrefs: cannot delete " + *path);
  return true;
}

bool MyPlayerPrefs::RestoreSpecialDir(AssetKind kind, std::string_view assetBytes) {
  // RestoreRecords never replaces an existing key, so the old save keys must go first for the
  // asset's values to take effect. They are gone even when the asset is then refused or too short.
  CleanSaveKeys();
  engine::logInfo(kind == AssetKind::Missing ? "MyPlayerPrefs RestoreSpecialDir asset == null"
                                             : "MyPlayerPrefs RestoreSpecialDir asset != null");
  if (kind == AssetKind::Text) {
    engine::logInfo("MyPlayerPrefs RestoreSpecialDir ta != null");
  } else {
    engine::logInfo("MyPlayerPrefs RestoreSpecialDir ta == null");
    if (kind == AssetKind::Other) throw PrefsCastError("MyPlayerPrefs.RestoreSpecialDir: the asset is not a text asset");
    engine::logInfo("MyPlayerPrefs RestoreSpecialDir ta111 == null");
    throw std::invalid_argument("MyPlayerPrefs.RestoreSpecialDir: no asset");
  }
  if (assetBytes.size() < kMinRestoreBytes) return false;
  RestoreRecords(assetBytes);
  return true;
}

}  // namespace tessar
