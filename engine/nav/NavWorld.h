#pragma once
// The active path-finding instance: it owns the graphs, scans them, tells the graph modifiers,
// runs work items and answers path requests on its update step, once a frame on the main thread.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/nav/NavGraph.h"
#include "engine/nav/NavPath.h"
#include "engine/nav/PathSearch.h"

namespace engine {

class PathRequester;
class Scene;

// Runs on the update step until update returns true; init runs once before the first update.
struct NavWorkItem {
  std::function<void()> init;
  std::function<bool(bool force)> update;
};

class NavWorld : public Component {
  ENGINE_CLASS(NavWorld, Component)

 public:
  using PathCallback = std::function<void(const NavPathPtr&)>;

  // The one active instance; null when there is none.
  static NavWorld* active();

  void awake() override;
  void update() override;
  void onDestroy() override;

  // Adds an unscanned graph; it belongs to the scene given (the active scene by default) and goes
  // when that scene unloads.
  NavMeshGraph* addNavMeshGraph(NavMeshSource source, const Vec3& offset, const Vec3& rotationDegrees, float scale,
                                Scene* scene = nullptr);
  void removeGraph(NavMeshGraph* graph);
  const std::vector<std::unique_ptr<NavMeshGraph>>& graphs() const { return graphs_; }

  // Scans every graph, with the pre-scan, post-scan and late post-scan notifications.
  void scan();
  bool isScanning() const { return scanning_; }
  // On the next update step: graphs pre-update, the change, graphs post-update.
  void updateGraphs(std::function<void()> change = {});

  void addWorkItem(NavWorkItem item);
  size_t pendingWorkItems() const { return workItems_.size(); }

  // The node and the point on it nearest to p over all scanned graphs; null for a point that is
  // not finite.
  NavNode* nearest(const Vec3& p, Vec3* snapped = nullptr) const;

  // The polygons and links the searches walk, brought up to date with the graphs.
  const NavSearchGraph& searchGraph();

  // Queues a search; the callback runs on a later update step unless cancelled first. The path
  // lives in its request, so a request costs one allocation, or none when the caller hands back
  // an earlier request nobody holds any more (nor its path): that one is reused, its buffers too.
  struct Request {
    Handle<PathRequester> owner;
    NavPath path;
    PathCallback callback;
    bool cancelled = false;
  };
  std::shared_ptr<Request> enqueue(PathRequester* owner, const Vec3& start, const Vec3& end, PathCallback cb,
                                   std::shared_ptr<Request> spent = nullptr);
  // The request's path as callers hold it; it keeps the request alive.
  static NavPathPtr pathOf(const std::shared_ptr<Request>& r) { return {r, &r->path}; }

 private:
  void dropUnloadedGraphs();
  void runGraphUpdates();
  void runWorkItems();
  void answerRequests();

  std::vector<std::unique_ptr<NavMeshGraph>> graphs_;
  std::vector<std::function<void()>> graphUpdates_;
  struct QueuedWork {
    NavWorkItem item;
    bool initDone = false;
  };
  std::vector<QueuedWork> workItems_;
  std::vector<std::shared_ptr<Request>> requests_;
  std::vector<std::shared_ptr<Request>> spareBatch_;  // the last batch's buffer, kept for the next
  bool scanning_ = false;
  NavSearchGraph searchGraph_;
  PathSearch search_;
};

}  // namespace engine
