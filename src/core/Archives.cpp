/*
 * Converts the archive records to and from ordered JSON. The to_json functions start from an empty
 * object and add members one by one. The from_json functions first check for an object, then hand
 * each member to a read overload picked by the field's type, and lists or optional records lead
 * back into from_json. A wrong kind of value throws ArchiveFormatError from whatever depth it sits
 * at, and members read before it stay assigned, so a caller drops the target record after a throw.
 */
#include "src/core/Archives.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tessar {
namespace {
// Floats go through their shortest decimal text, so 1.1f is written as 1.1, not 1.100000023841858.
double shortDouble(float f) {
  // to_chars adds no terminating zero, so the parse below is bounded by r.ptr instead.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

[[noreturn]] void bad(const char* name, const char* want) {
  throw ArchiveFormatError(std::string("member \"") + name + "\" is not " + want);
}

void need(const ArchiveJson& j, const char* what) {
  if (!j.is_object()) throw ArchiveFormatError(std::string(what) + " is not a JSON object");
}

// A missing member leaves out as it was, but null is refused here, unlike in the list and optional
// overloads. A number written as 3.0 is refused too, since the parser holds it as floating point.
void read(const ArchiveJson& j, const char* name, int32_t& out) {
  auto it = j.find(name);
  if (it == j.end()) return;
  if (!it->is_number_integer()) bad(name, "an integer");
  auto v = it->get<int64_t>();
  // An unsigned value above the int64 range would wrap in v: 18446744073709551615 becomes -1 and
  // would pass the range test below, so it is caught here.
  if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) bad(name, "a 32-bit integer");
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) bad(name, "a 32-bit integer");
  out = static_cast<int32_t>(v);
}

void read(const ArchiveJson& j, const char* name, float& out) {
  auto it = j.find(name);
  if (it == j.end()) return;
  if (!it->is_number()) bad(name, "a number");
  // Whole numbers are accepted as well, so 5 reads as 5.0. The negated comparison below also
  // refuses NaN, for which a plain "greater than" test would be false.
  double d = it->get<double>();
  // Narrowing a double beyond the float range is undefined; such a number is no position.
  if (!(std::fabs(d) <= std::numeric_limits<float>::max())) bad(name, "a 32-bit float");
  out = static_cast<float>(d);
}

// Null counts as missing and keeps the current list. The elements gather in a local vector, so one
// bad element throws before out changes.
void read(const ArchiveJson& j, const char* name, std::vector<std::string>& out) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return;
  if (!it->is_array()) bad(name, "an array");
  std::vector<std::string> v;
  for (auto& e : *it) {
    if (!e.is_string()) bad(name, "an array of texts");
    v.push_back(e.get<std::string>());
  }
  out = std::move(v);
}

// List of records. For a list of strings both overloads match and the non-template one wins, so
// this one is left with the record types.
template <class R>
void read(const ArchiveJson& j, const char* name, std::vector<R>& out) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return;
  if (!it->is_array()) bad(name, "an array");
  std::vector<R> v;
  for (auto& e : *it) {
    R r;
    from_json(e, r);
    v.push_back(std::move(r));
  }
  out = std::move(v);
}

// Missing and null differ here: missing keeps out, null clears it. A present record is read into a
// fresh R, so its absent members get R's defaults, not values from the record out held before.
template <class R>
void read(const ArchiveJson& j, const char* name, std::optional<R>& out) {
  auto it = j.find(name);
  if (it == j.end()) return;
  if (it->is_null()) {
    out.reset();
    return;
  }
  R r;
  from_json(*it, r);
  out = std::move(r);
}

// Both branches are spelled as ArchiveJson to give the conditional one type; the first one runs
// R's to_json.
template <class R>
ArchiveJson orNull(const std::optional<R>& r) {
  return r ? ArchiveJson(*r) : ArchiveJson(nullptr);
}
}  // namespace

void to_json(ArchiveJson& j, const PlayerArchives& r) {
  j = ArchiveJson::object();
  j["exp"] = r.exp;
  j["coin"] = r.coin;
  j["level"] = r.level;
  j["hp"] = r.hp;
  j["mp"] = r.mp;
  j["posX"] = shortDouble(r.posX);
  j["posY"] = shortDouble(r.posY);
  j["posZ"] = shortDouble(r.posZ);
}
void to_json(ArchiveJson& j, const MonsterArchives& r) {
  j = ArchiveJson::object();
  j["monsterId"] = r.monsterId;
  j["hp"] = r.hp;
  j["posX"] = shortDouble(r.posX);
  j["posY"] = shortDouble(r.posY);
  j["posZ"] = shortDouble(r.posZ);
}
void to_json(ArchiveJson& j, const ItemArchives& r) {
  j = ArchiveJson::object();
  j["itemId"] = r.itemId;
}
void to_json(ArchiveJson& j, const MapArchives& r) {
  j = ArchiveJson::object();
  j["mapName"] = r.mapName;
}
void to_json(ArchiveJson& j, const DungeonArchives& r) {
  j = ArchiveJson::object();
  j["storey"] = r.storey;
  j["playerData"] = orNull(r.playerData);
  // An empty list is written as [], whereas an unset optional record is written as null.
  j["listMonsterData"] = r.listMonsterData;
  j["listItemData"] = r.listItemData;
  j["mapData"] = orNull(r.mapData);
  j["test"] = r.test;
}

void from_json(const ArchiveJson& j, PlayerArchives& r) {
  need(j, "PlayerArchives");
  read(j, "exp", r.exp);
  read(j, "coin", r.coin);
  read(j, "level", r.level);
  read(j, "hp", r.hp);
  read(j, "mp", r.mp);
  read(j, "posX", r.posX);
  read(j, "posY", r.posY);
  read(j, "posZ", r.posZ);
}
void from_json(const ArchiveJson& j, MonsterArchives& r) {
  need(j, "MonsterArchives");
  read(j, "monsterId", r.monsterId);
  read(j, "hp", r.hp);
  read(j, "posX", r.posX);
  read(j, "posY", r.posY);
  read(j, "posZ", r.posZ);
}
void from_json(const ArchiveJson& j, ItemArchives& r) {
  need(j, "ItemArchives");
  read(j, "itemId", r.itemId);
}
void from_json(const ArchiveJson& j, MapArchives& r) {
  need(j, "MapArchives");
  read(j, "mapName", r.mapName);
}
void from_json(const ArchiveJson& j, DungeonArchives& r) {
  need(j, "DungeonArchives");
  read(j, "storey", r.storey);
  read(j, "playerData", r.playerData);
  read(j, "listMonsterData", r.listMonsterData);
  read(j, "listItemData", r.listItemData);
  read(j, "mapData", r.mapData);
  read(j, "test", r.test);
}

}  // namespace tessar
