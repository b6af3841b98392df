/*
 * Holds the current language, the texts and the change list in one static state created on first
 * use. Lookups search without inserting, so asking for an absent key leaves the maps as they were.
 */
#include "engine/ui/Localisation.h"

#include <map>

namespace engine {
namespace {
struct State {
  std::string language = "english";
  std::map<std::string, std::map<std::string, std::string>> texts;
  UiCallbackList onChange;
};
State& st() {
  static State s;
  return s;
}
}  // namespace

const std::string& Localisation::language() { return st().language; }

void Localisation::setLanguage(const std::string& lang) {
  if (lang == st().language) return;
  st().language = lang;
  // Runs after the new language is stored, so callbacks that call get() already read the new
  // texts.
  st().onChange.fire("Language change");
}

void Localisation::setText(const std::string& lang, const std::string& key, const std::string& text) {
  st().texts[lang][key] = text;
}

bool Localisation::has(const std::string& key) {
  auto it = st().texts.find(st().language);
  return it != st().texts.end() && it->second.count(key) > 0;
}

std::string Localisation::get(const std::string& key) {
  auto it = st().texts.find(st().language);
  if (it == st().texts.end()) return key;
  auto k = it->second.find(key);
  return k == it->second.end() ? key : k->second;
}

UiCallbackList& Localisation::onChange() { return st().onChange; }

// Drops the texts and the registered change callbacks too, and returns to "english" without firing
// the list.
void Localisation::reset() { st() = State{}; }

}  // namespace engine
