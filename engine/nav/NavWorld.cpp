/*
 * Owns the navigation graphs and spreads the work on them over steps. Graph changes, work items
 * and path requests are only queued when made; update() drains the queues in a fixed order, so
 * paths are searched on graphs that already carry the step's changes. Scans and nearest-node
 * lookups run at once, in the caller's stack. Modifiers are told before and after each scan and
 * each queued change. Graphs are owned here by unique_ptr, while nodes and connections point into
 * them with raw pointers, so removal has to unlink a graph first.
 */
#include "engine/nav/NavWorld.h"

#include <algorithm>
#include <limits>

#include "engine/core/Barrier.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/nav/GraphModifier.h"
#include "engine/nav/PathRequester.h"
#include "engine/nav/PathSearch.h"

namespace engine {
namespace {
Handle<NavWorld> g_active;

template <class F>
void notifyModifiers(const char* where, F&& fn) {
  // Handles are gathered first because a callback may register or destroy modifiers; one destroyed
  // on the way reads null and is skipped.
  std::vector<Handle<GraphModifier>> list;
  for (GraphModifier* m : GraphModifier::registered()) list.emplace_back(m);
  for (auto& h : list)
    if (GraphModifier* m = h.get()) guarded(where, [&] { fn(m); });
}
}  // namespace

NavWorld* NavWorld::active() { return g_active.get(); }

void NavWorld::awake() {
  if (NavWorld* other = g_active.get(); other && other != this) {
    logError("There is already an active path-finding instance on '" +
             (other->sceneObject() ? other->sceneObject()->name() : std::string()) + "'; this one stays idle");
    return;
  }
  g_active = this;
}

void NavWorld::onDestroy() {
  // A requester may still share a request, so it is marked as well as dropped from the queue.
  for (auto& r : requests_) r->cancelled = true;
  requests_.clear();
  workItems_.clear();
  graphUpdates_.clear();
  graphs_.clear();
  if (g_active.get() == this) g_active.reset();
}

NavMeshGraph* NavWorld::addNavMeshGraph(NavMeshSource source, const Vec3& offset, const Vec3& rotationDegrees,
                                        float scale, Scene* scene) {
  if (!scene) scene = World::get().activeScene();
  // Without any scene the handle is 0, which dropUnloadedGraphs() never removes.
  graphs_.push_back(
      std::make_unique<NavMeshGraph>(std::move(source), offset, rotationDegrees, scale, scene ? scene->handle() : 0));
  graphs_.back()->name = "Navmesh Graph " + std::to_string(graphs_.size() - 1);
  if (!graphs_.back()->placementValid())
    logError("Navigation mesh graph '" + graphs_.back()->name +
             "': its offset, rotation or scale is not finite, or its scale is 0; it will have no nodes");
  bumpNavTopology();
  return graphs_.back().get();
}

void NavWorld::removeGraph(NavMeshGraph* graph) {
  auto it = std::find_if(graphs_.begin(), graphs_.end(), [&](auto& g) { return g.get() == graph; });
  if (it == graphs_.end()) return;
  // Must come before the erase: other graphs' connections hold raw pointers to nodes that die with
  // this graph.
  graph->detachFrom(graphs_);
  graphs_.erase(it);
}

void NavWorld::scan() {
  if (scanning_) {
    logError("A navigation graph scan was asked for during a scan; ignored");
    return;
  }
  // Stays set through the modifier callbacks, so a scan asked for from one of them is refused
  // instead of recursing.
  scanning_ = true;
  notifyModifiers("OnPreScan", [](GraphModifier* m) { m->onPreScan(); });
  for (auto& g : graphs_) g->scan();
  notifyModifiers("OnPostScan", [](GraphModifier* m) { m->onPostScan(); });
  // A second round, begun once every modifier has had its first, so links made there can be relied
  // on here.
  notifyModifiers("OnLatePostScan", [](GraphModifier* m) { m->onLatePostScan(); });
  scanning_ = false;
}

void NavWorld::updateGraphs(std::function<void()> change) { graphUpdates_.push_back(std::move(change)); }

void NavWorld::addWorkItem(NavWorkItem item) { workItems_.push_back({std::move(item), false}); }

NavNode* NavWorld::nearest(const Vec3& p, Vec3* snapped) const {
  if (!inNavRange(p)) return nullptr;
  // Graphs by the distance to their bounds, so the first one searched is almost always the answer
  // and the rest are passed over on their bounds alone.
  std::vector<std::pair<float, NavMeshGraph*>> order;
  for (auto& g : graphs_)
    if (g->scanned()) order.emplace_back(g->boundsDistanceSq(p), g.get());
  std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
  NavNode* best = nullptr;
  float bestDist = std::numeric_limits<float>::infinity();
  Vec3 bestPoint(0);
  for (auto& [boundsSq, g] : order) {
    // Nothing in a graph is nearer than its bounds. With a best distance of 1.5, a graph at
    // squared distance 4 ends the loop, since 4 >= 2.25 and later ones are no closer.
    if (boundsSq >= bestDist * bestDist) break;
    Vec3 c;
    float d;
    if (NavNode* n = g->nearestNode(p, &c, &d); n && d < bestDist) {
      best = n;
      bestDist = d;
      bestPoint = c;
    }
  }
  // The output is left untouched when no node is found.
  if (best && snapped) *snapped = bestPoint;
  return best;
}

const NavSearchGraph& NavWorld::searchGraph() {
  searchGraph_.refresh(graphs_);
  return searchGraph_;
}

std::shared_ptr<NavWorld::Request> NavWorld::enqueue(PathRequester* owner, const Vec3& start, const Vec3& end,
                                                     PathCallback cb, std::shared_ptr<Request> spent) {
  std::shared_ptr<Request> r;
  // A count of 1 means only this parameter holds the request, so the caller must move it in; a
  // copy kept elsewhere forces a new one. Reuse keeps the capacity of the path's vectors.
  if (spent && spent.use_count() == 1) {
    r = std::move(spent);
    NavPath& p = r->path;
    p.error = false;
    p.status = PathStatus::Pending;
    p.errorLog.clear();
    p.nodes.clear();
    p.vectorPath.clear();
    r->cancelled = false;
  } else {
    r = std::make_shared<Request>();
  }
  r->owner = owner;
  r->path.start = start;
  r->path.end = end;
  r->callback = std::move(cb);
  requests_.push_back(r);
  return r;
}

void NavWorld::update() {
  dropUnloadedGraphs();
  runGraphUpdates();
  runWorkItems();
  answerRequests();
}

void NavWorld::dropUnloadedGraphs() {
  auto& scenes = World::get().scenes();
  int loadedHandle = 0;  // graphs mostly share one scene: it is looked up once a step
  // Runs backwards because removeGraph() erases from the vector being walked.
  for (size_t i = graphs_.size(); i-- > 0;) {
    int h = graphs_[i]->sceneHandle();
    if (h == 0 || h == loadedHandle) continue;
    bool loaded = std::any_of(scenes.begin(), scenes.end(), [&](auto& s) { return s->handle() == h && s->isLoaded(); });
    if (loaded) loadedHandle = h;
    else removeGraph(graphs_[i].get());
  }
}

void NavWorld::runGraphUpdates() {
  // Taken out first, so a change queued by a running change waits for the next step.
  auto updates = std::move(graphUpdates_);
  graphUpdates_.clear();
  for (auto& change : updates) {
    notifyModifiers("OnGraphsPreUpdate", [](GraphModifier* m) { m->onGraphsPreUpdate(); });
    if (change) guarded("Graph update", change);
    notifyModifiers("OnGraphsPostUpdate", [](GraphModifier* m) { m->onGraphsPostUpdate(); });
  }
}

void NavWorld::runWorkItems() {
  // Items queued by a running item wait for the next step.
  size_t count = workItems_.size();
  if (count == 0) return;
  std::vector<bool> done(count, false);
  for (size_t i = 0; i < count; ++i) {
    bool finished = true;  // a failing item is dropped rather than retried forever
    guarded("Navigation work item", [&] {
      if (!workItems_[i].initDone) {
        // Set before the call, so init is tried once only.
        workItems_[i].initDone = true;
        if (workItems_[i].item.init) workItems_[i].item.init();
      }
      // Copied because the call may queue items and reallocate workItems_.
      auto update = workItems_[i].item.update;
      finished = !update || update(false);
    });
    done[i] = finished;
  }
  std::vector<QueuedWork> keep;
  for (size_t i = 0; i < workItems_.size(); ++i)
    if (i >= count || !done[i]) keep.push_back(std::move(workItems_[i]));
  workItems_ = std::move(keep);
}

void NavWorld::answerRequests() {
  if (requests_.empty()) return;
  // Requests made by the callbacks wait for the next step; a step run from a callback takes a
  // fresh batch, the spare buffer having been taken.
  std::vector<std::shared_ptr<Request>> batch = std::move(spareBatch_);
  batch.clear();
  batch.swap(requests_);
  const NavSearchGraph& graph = searchGraph();
  // Every search finishes before the first callback, so callbacks cannot alter the graphs between
  // two searches of a batch.
  for (auto& r : batch) {
    if (r->cancelled) continue;
    search_.run(graph, r->path);
  }
  for (auto& r : batch) {
    // Checked again here because an earlier callback may have cancelled this request or destroyed
    // its owner.
    if (r->cancelled || !r->owner.get()) continue;
    r->cancelled = true;  // answered: a later request must not find it pending
    if (r->callback) guarded("Path callback", [&] { r->callback(pathOf(r)); });
  }
  // Drops the batch's references, which lets enqueue() reuse a request, and keeps the buffer for
  // the next step.
  batch.clear();
  spareBatch_ = std::move(batch);
}

}  // namespace engine
