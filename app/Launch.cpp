/*
 * Surrounds the frame loop with its start, its console output and its verdict. buildLauncherScene
 * loads the scene that the run begins with. ConsoleReporter subscribes to the log for its lifetime
 * and, on each poll, reads dialog and progress texts straight from named UI objects, printing them
 * when they change. Log lines, dialogs and the rewritten progress line share one terminal, so
 * endLine closes the open line before other text is written. outcome finally combines the script
 * state, the open dialog and the last logged error into an exit status.
 */
#include "app/Launch.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/assets/Resources.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/ui/Label.h"
#include "app/Options.h"
#include "src/core/LuaManager.h"
#include "src/core/UILuaController.h"
#include "src/update/DownloadManager.h"

namespace tessar::app {

bool buildLauncherScene(const std::string& name, std::string& error) {
  // The name becomes part of a file path, so it is checked before it is joined. The world is not
  // touched until the file has been read and parsed.
  if (!engine::isSafeRelativePath(name)) {
    error = "bad scene name '" + name + "'";
    return false;
  }
  std::string path = engine::joinPath(engine::Paths::package(), "scenes/" + name + ".json");
  auto text = engine::readFileBytes(path);
  if (!text) {
    error = "cannot read the launcher scene " + path;
    return false;
  }
  auto doc = engine::parseJsonText(*text, &error);
  if (!doc) {
    error = path + ": " + error;
    return false;
  }
  engine::World& w = engine::World::get();
  engine::Scene* scene = w.createScene(name);
  w.setActiveScene(scene);
  auto resolver = [](const std::string& asset) { return engine::Resources::load(asset); };
  if (!engine::buildScene(*doc, scene, resolver, &error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

namespace {
// The result points into the controller's own member, so use it at once and do not keep it across
// frames.
const std::vector<engine::Handle<engine::SceneObject>>* slotsOf(const char* path) {
  auto* screen = engine::SceneObject::find(path);
  auto* ctl = screen ? screen->getComponent<UILuaController>() : nullptr;
  return ctl ? &ctl->m_ArrTransform : nullptr;
}
std::string labelText(engine::SceneObject* o) {
  auto* label = o ? o->getComponent<engine::Label>() : nullptr;
  return label ? label->text() : std::string();
}
std::string oneLine(std::string text) {
  // The inserted text holds no line break, so searching on from the same position ends: "a\nb"
  // becomes "a / b".
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, " / ");
  return text;
}
}  // namespace

ConsoleReporter::ConsoleReporter() : tty_(::isatty(::fileno(stdout)) == 1) {
  // The log's own echo is off while the subscriber prints, or lines would appear twice. The
  // callback captures this, which is why the destructor must unsubscribe.
  engine::LogHub::setEcho(false);
  logId_ = engine::LogHub::subscribe([this](const engine::LogLine& l) {
    endLine();
    std::fprintf(stderr, "[%s] %s\n", engine::logKindName(l.kind), l.text.c_str());
    if (l.kind == engine::LogKind::Error || l.kind == engine::LogKind::Exception || l.kind == engine::LogKind::Assert)
      lastError_ = oneLine(l.text);
  });
}

ConsoleReporter::~ConsoleReporter() {
  finish();
  engine::LogHub::unsubscribe(logId_);
  engine::LogHub::setEcho(true);
}

void ConsoleReporter::endLine() {
  if (!lineOpen_) return;
  std::fputs("\n", stdout);
  std::fflush(stdout);
  lineOpen_ = false;
  // Forgetting the text makes the next poll print the progress line again, even if it has not
  // changed.
  last_.clear();
}

std::string ConsoleReporter::openDialog() const {
  auto* dialog = engine::SceneObject::find("UI Root/Camera/OkCancelDialog");  // active objects only
  const auto* slots = dialog ? slotsOf("UI Root/Camera/OkCancelDialog") : nullptr;
  // Slots 0 and 1 are the buttons and slot 2 is the message. Hidden buttons are left out, so the
  // result looks like "Retry?  [OK | Cancel]".
  if (!slots || slots->size() < 3) return {};
  std::string text = labelText((*slots)[2].get());
  if (text.empty()) return {};
  std::string buttons;
  for (size_t i = 0; i < 2; ++i) {
    auto* b = (*slots)[i].get();
    if (!b || !b->activeInHierarchy()) continue;
    buttons += (buttons.empty() ? "" : " | ") + labelText(b->findChild("Label"));
  }
  return oneLine(text) + (buttons.empty() ? "" : "  [" + buttons + "]");
}

void ConsoleReporter::poll() {
  std::string dialog = openDialog();
  if (dialog != lastDialog_) {
    // The empty text is stored too, so a dialog that closes and opens again with the same words is
    // printed again.
    lastDialog_ = dialog;
    if (!dialog.empty()) {
      endLine();
      std::fprintf(stdout, "[dialog] %s\n", dialog.c_str());
      std::fflush(stdout);
    }
  }
  const auto* slots = slotsOf("UI Root/Camera/Loading4Update");
  if (!slots || slots->size() < 3) return;
  std::string line = labelText((*slots)[1].get()) + "  " + labelText((*slots)[2].get());
  // Two blanks are what a pair of empty labels gives.
  if (line == last_ || line == "  ") return;
  last_ = line;
  if (tty_) {
    // The escape sequence clears the rest of the line, so a shorter text leaves no tail of the
    // longer one.
    std::fprintf(stdout, "\r\033[K%s", line.c_str());
    lineOpen_ = true;
  } else {
    std::fprintf(stdout, "%s\n", line.c_str());
  }
  std::fflush(stdout);
}

void ConsoleReporter::finish() { endLine(); }

int outcome(const ConsoleReporter& reporter, float seconds, std::string& reason) {
  LuaManager* lua = LuaManager::Instance();
  // The order of the checks decides the verdict: a finished hand-over wins even if errors were
  // logged or a dialog is open, and reason is then left as it was. A script failure comes before a
  // dialog, and running out of time is what remains.
  if (lua && lua->m_IsInited) return kExitHandedOver;
  DownloadManager* dm = DownloadManager::self.get();
  if (dm && dm->m_LuaStarted) {
    reason = "the scripts failed: " + (reporter.lastError().empty() ? std::string("Main.lua did not start") : reporter.lastError());
    return kExitScriptsFailed;
  }
  std::string dialog = reporter.openDialog();
  if (!dialog.empty()) {
    reason = "the update stopped at a dialog: " + dialog;
    return kExitUpdateFailed;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(seconds));
  reason = std::string("no hand-over to Lua within ") + buf + " s" +
           (reporter.lastError().empty() ? "" : "; last error: " + reporter.lastError());
  return kExitNoHandOver;
}

}  // namespace tessar::app
