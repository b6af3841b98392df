/*
 * Turns JSON text into checked documents and builds assets from them. Parsed text is sorted by its
 * "kind": templates go to Template::fromJson, data documents become an object of a registered
 * class or a plain DataAsset, and scenes are refused as assets. Object trees are read recursively
 * into ObjectNode values, which describe objects without creating them. Failures come back as a
 * false, null or empty result.
 */
#include "engine/data/Document.h"

#include "engine/core/Shared.h"

#include "engine/core/ClassDesc.h"
#include "engine/core/Log.h"
#include "engine/data/DataAssets.h"
#include "engine/data/FieldJson.h"
#include "engine/data/Layers.h"
#include "engine/data/Template.h"

namespace engine {
namespace {
using json = nlohmann::json;

// Needs exactly n numbers. A failure part-way leaves earlier elements of out overwritten, so
// callers read out only after a true result.
bool readVec(const json& j, int n, float* out) {
  if (!j.is_array() || static_cast<int>(j.size()) != n) return false;
  for (int i = 0; i < n; ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}
}  // namespace

std::optional<json> parseJsonText(const std::string& text, std::string* errorOut) {
  std::string unused;
  // Gives the code below a string to write to even when the caller passed no errorOut.
  std::string& error = errorOut ? *errorOut : unused;
  // The false argument turns off parse exceptions, so malformed text yields a discarded value
  // instead of a throw.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    error = "malformed JSON";
    return std::nullopt;
  }
  return j;
}

std::optional<DocumentKind> documentKind(const json& doc) {
  if (!doc.is_object() || !doc.contains("kind") || !doc["kind"].is_string()) return std::nullopt;
  const std::string k = doc["kind"].get<std::string>();
  if (k == "template") return DocumentKind::Template;
  if (k == "scene") return DocumentKind::Scene;
  if (k == "data") return DocumentKind::Data;
  return std::nullopt;
}

// Keys that are absent leave the defaults of ObjectNode in place. On failure, out keeps whatever
// was read before the bad key, so it should be dropped.
bool parseObjectNode(const json& j, ObjectNode& out, std::string* errorOut, const std::string& where) {
  std::string unused;
  std::string& error = errorOut ? *errorOut : unused;
  if (!j.is_object()) {
    error = where + ": an object must be a JSON object";
    return false;
  }
  auto fail = [&](const std::string& what) {
    error = where + ": " + what;
    return false;
  };
  if (j.contains("name")) {
    if (!j["name"].is_string()) return fail("\"name\" must be a text");
    out.name = j["name"].get<std::string>();
  }
  if (j.contains("active")) {
    if (!j["active"].is_boolean()) return fail("\"active\" must be a flag");
    out.active = j["active"].get<bool>();
  }
  if (j.contains("layer")) {
    // A layer is a whole number from 0 to 31 or a name: 32, -1 and 2.5 are all refused. Names are
    // looked up in the table as it stands now, so custom names must be set before parsing.
    const json& l = j["layer"];
    // Compared as the stored whole number, so no huge value wraps into range.
    if (l.is_number_integer() && !(l.is_number_unsigned() && l.get<uint64_t>() > uint64_t(Layers::kCount)) &&
        l.get<int64_t>() >= 0 && l.get<int64_t>() < Layers::kCount) {
      out.layer = static_cast<int>(l.get<int64_t>());
    } else if (l.is_string() && Layers::nameToLayer(l.get<std::string>()) >= 0) {
      out.layer = Layers::nameToLayer(l.get<std::string>());
    } else {
      return fail("unknown layer " + l.dump());
    }
  }
  if (j.contains("tag")) {
    if (!j["tag"].is_string()) return fail("\"tag\" must be a text");
    out.tag = j["tag"].get<std::string>();
  }
  float v[4];
  if (j.contains("position")) {
    if (!readVec(j["position"], 3, v)) return fail("\"position\" must be [x, y, z]");
    out.position = Vec3(v[0], v[1], v[2]);
  }
  if (j.contains("rotation")) {
    const json& r = j["rotation"];
    if (r.is_object() && r.contains("euler")) {
      if (!readVec(r["euler"], 3, v)) return fail("\"rotation.euler\" must be [x, y, z]");
      out.rotation = eulerToQuat(Vec3(v[0], v[1], v[2]));
    } else {
      if (!readVec(r, 4, v)) return fail("\"rotation\" must be [x, y, z, w] or {\"euler\": [x, y, z]}");
      // The JSON puts w last while Quat takes it first. The result is scaled to unit length, so
      // [0, 0, 0, 2] becomes the identity.
      out.rotation = glm::normalize(Quat(v[3], v[0], v[1], v[2]));
    }
  }
  if (j.contains("scale")) {
    if (!readVec(j["scale"], 3, v)) return fail("\"scale\" must be [x, y, z]");
    out.scale = Vec3(v[0], v[1], v[2]);
  }
  if (j.contains("components")) {
    if (!j["components"].is_array()) return fail("\"components\" must be an array");
    for (auto& c : j["components"]) {
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
        return fail("a component needs a \"type\"");
      ComponentNode cn;
      cn.type = c["type"].get<std::string>();
      if (c.contains("fields")) {
        if (!c["fields"].is_object()) return fail("\"fields\" of " + std::string(cn.type) + " must be an object");
        // The fields are only copied here; neither they nor the type name are checked against a
        // class.
        cn.fields = ArenaJson(c["fields"]);
      }
      out.components.push_back(std::move(cn));
    }
  }
  if (j.contains("children")) {
    if (!j["children"].is_array()) return fail("\"children\" must be an array");
    for (auto& c : j["children"]) {
      ObjectNode child;
      // The path grows with each level, so an error in Arm under Body is reported at
      // root/Body/Arm. The first bad child ends the whole parse.
      if (!parseObjectNode(c, child, &error, where + "/" + objectNodeName(c))) return false;
      out.children.push_back(std::move(child));
    }
  }
  return true;
}

std::string objectNodeName(const json& j) {
  if (j.is_object()) {
    auto it = j.find("name");
    if (it != j.end() && it->is_string()) return it->get<std::string>();
  }
  return "GameObject";
}

std::vector<std::string> documentAssetRefs(const json& doc) {
  std::vector<std::string> out;
  collectAssetRefs(doc, out);
  return out;
}

std::unique_ptr<Object> createAssetFromDocument(const json& doc, const std::string& name, const AssetResolver& resolver,
                                                std::string* errorOut) {
  std::string unused;
  std::string& error = errorOut ? *errorOut : unused;
  auto kind = documentKind(doc);
  if (!kind) {
    error = "no known \"kind\"";
    return nullptr;
  }
  std::unique_ptr<Object> out;
  if (*kind == DocumentKind::Template) {
    out = Template::fromJson(doc, resolver, &error);
  } else if (*kind == DocumentKind::Data) {
    if (doc.contains("class")) {
      const std::string cls = doc["class"].is_string() ? doc["class"].get<std::string>() : std::string();
      const ClassDesc* d = ClassRegistry::find(cls);
      // A component class needs an object to sit on, and a class without a create function cannot
      // be built, so both count as not found.
      if (!d || d->isComponent || !d->create) {
        error = "no data class named " + cls;
        return nullptr;
      }
      out.reset(d->create());
      // The asset keeps a share of its own: a holder that lets go of a shared record never frees
      // what the bundle owns.
      if (auto* shared = dynamic_cast<SharedObject*>(out.get())) shared->retain();
      // No findRef is set, so a "ref" inside a data asset resolves to nothing. Bad fields are
      // logged by applyFields and do not stop the asset from being returned.
      FieldContext ctx;
      ctx.findAsset = [&](const std::string& n) { return resolver ? resolver(n) : nullptr; };
      applyFields(out.get(), doc.value("fields", json::object()), ctx, name);
    } else {
      // Without a class the JSON under "data" is handed over as it is, or as JSON null when the
      // key is absent.
      out = std::make_unique<DataAsset>(doc.value("data", json()));
    }
  } else {
    error = "a scene is not an asset";
    return nullptr;
  }
  if (out) out->setName(name);
  return out;
}

}  // namespace engine
