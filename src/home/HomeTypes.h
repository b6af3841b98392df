#pragma once
// The home base's enumerations and the integer cell pair the grid reports.
#include <cstdint>

namespace tessar {

enum HOME_BUILD_TYPE : int32_t {
  HBT_CRYSTAL_TOWER = 1,
  HBT_MINE = 2,
  HBT_MARKET = 3,
  HBT_LOBBY = 4,
  HBT_GOLD_WORKSHOP = 5,
  HBT_ATTRIBUTE_BUILD = 6,
  HBT_WISH_POOL = 7,
  HBT_REFINE_POOL = 8,
  HBT_TRADE_CENTER = 9,
  HBT_BIG_GOLD = 10,
  HBT_CRYSTAL_SHOP = 11,
  HBT_FEAST_LOBBY = 12,
  HBT_CRYSTAL_MINE = 13,
  HBT_CRYSTAL_POOL = 14,
  HBT_POWER_TOWER = 15,
  HBT_LIFE_TOWER = 16,
  HBT_CRITICAL_TOWER = 17,
  HBT_STEEL_TOWER = 18,
  HBT_MAGIC_TOWER = 19,
  HBT_DODGE_TOWER = 20,
  HBT_HIT_TOWER = 21,
  HBT_TOUGHNESS_TOWER = 22,
  HBT_AIRSHIP = 23,
  HBT_MONSTER = 30,
  HBT_GIFT_BAG = 31,
  HBT_DECORATE = 32,
  // HBT_DECORATE_2 .. HBT_DECORATE_19 are 33 .. 50 (31 + the number in the name).
  HBT_DECORATE_19 = 50,
};

enum HOME_CLICK_STATUS : int32_t {
  HBS_NONE = 0,  // before placement
  HBS_UNSELECTED = 1,
  HBS_RESULT = 2,
  HBS_SELECTED = 3,
  HBS_DRAG = 4,
  HBS_LEVEL_UP = 5,
  HBS_LEVEL_UP_EDIT = 6,
  HBS_ON_CREATE = 7,
  HBS_WISHING = 8,
  HBS_HELP_UPGRADE = 9,
  HBS_JOIN_BANQUET = 10,
  HBS_MONSTER_KILL = 11,
  HBS_GIFT_GET = 12,
  HBS_HAS_TIP = 13,
};

enum HOME_CREATE_TYPE : int32_t { HCT_NONE = 0, HCT_RESTORE_ALL = 1, HCT_HAND_CREATE = 2, HCT_DEFAULT_CREATE = 3 };

enum HOME_RUN_STATUS : int32_t { HRS_NORMAL_RUN = 0, HRS_BUILDING = 1, HRS_LEVEL_UP = 2, HRS_WISHING = 3 };

enum HOME_GLOBAL_STATUS : int32_t { HGS_NORMAL = 0, HGS_CREATING = 1 };

// A cell: x the column, y the row.
struct IntVector2 {
  int32_t x = 0;
  int32_t y = 0;
  static const IntVector2 zero;
  bool operator==(const IntVector2&) const = default;
};
inline const IntVector2 IntVector2::zero{0, 0};

}  // namespace tessar
