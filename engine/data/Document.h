#pragma once
// Object templates, scenes and data assets as JSON documents (see docs/content-formats.md).
//   {"kind": "template", "root": NODE}
//   {"kind": "scene", "name": "Start", "objects": [NODE, ...]}
//   {"kind": "data", "class": "ClassName", "fields": {...}}   or   {"kind": "data", "data": ANY}
// NODE: {"name", "active", "layer" (index or name), "tag", "position", "rotation" ([x,y,z,w] or
//        {"euler": [x,y,z]}), "scale", "components": [{"type", "fields"}], "children": [NODE, ...]}
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/data/ParseArena.h"

namespace engine {


// A template's nodes, texts and fields come from its arena (see ParseArena.h); parsed anywhere
// else, from the heap.
struct ComponentNode {
  ArenaString type;
  ArenaJson fields = ArenaJson::object();
};

struct ObjectNode {
  ArenaString name = "GameObject";
  bool active = true;
  int layer = 0;
  ArenaString tag = "Untagged";
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1};
  std::vector<ComponentNode, ArenaAllocator<ComponentNode>> components;
  std::vector<ObjectNode, ArenaAllocator<ObjectNode>> children;
};

// Resolves an asset reference by name; null when there is none.
using AssetResolver = std::function<Object*(const std::string& name)>;

enum class DocumentKind { Template, Scene, Data };

// Parses the document's object trees. Errors name the place in the document.
bool parseObjectNode(const nlohmann::json& j, ObjectNode& out, std::string* error = nullptr,
                     const std::string& where = "root");
// The name an object node is reported under: its "name" when that is a text, else "GameObject".
std::string objectNodeName(const nlohmann::json& j);
std::optional<DocumentKind> documentKind(const nlohmann::json& doc);
// Parses text into JSON; nullopt with a message on malformed text.
std::optional<nlohmann::json> parseJsonText(const std::string& text, std::string* error = nullptr);

// Every asset the document refers to, in document order, repeats kept.
std::vector<std::string> documentAssetRefs(const nlohmann::json& doc);

// Builds the asset a template or data document describes. Data with a registered class gives an
// object of that class with its fields set; otherwise a DataAsset. Null with a message on bad input.
std::unique_ptr<Object> createAssetFromDocument(const nlohmann::json& doc, const std::string& name,
                                                const AssetResolver& resolver, std::string* error = nullptr);

}  // namespace engine
