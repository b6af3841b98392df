#pragma once
// The current language and keyed texts per language.
#include <string>

#include "engine/ui/Callbacks.h"

namespace engine {

class Localisation {
 public:
  static const std::string& language();
  // Changing the language runs the change list; setting the same one does nothing.
  static void setLanguage(const std::string& lang);
  static void setText(const std::string& lang, const std::string& key, const std::string& text);
  static bool has(const std::string& key);
  // The text of key in the current language; the key itself when there is none.
  static std::string get(const std::string& key);
  static UiCallbackList& onChange();
  static void reset();
};

}  // namespace engine
