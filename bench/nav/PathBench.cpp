// Path searches across a dungeon of 30 rooms linked at doors, ours beside a Recast bake of the
// same rooms searched with Detour's findPath and findStraightPath (the doors as off-mesh links),
// over the same start and goal pairs in one run. Both are timed per path, snapping the ends onto
// the mesh included; the counters give both medians and 99th percentiles, their ratios (ours over
// Detour's) and the path-length ratio over every trip.
// Goals: ratios at most 1.0, our 99th percentile under 50 us, every length within 0.5 % of Detour's.
// One more input is the sample's 30-room map grown with a fixed seed, each room's graph from its
// template's navigation mesh at the room's pose and joined to its parent's by the map's door links
// (AStarNavMeshLink), searched through PathRequester: from the root room to the farthest, and
// between random points of random rooms.
#include <benchmark/benchmark.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/dungeon/SampleDungeon.h"
#include "engine/core/Device.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Thread.h"
#include "engine/core/World.h"
#include "engine/nav/NavWorld.h"
#include "engine/nav/PathRequester.h"
#include "engine/nav/PathSearch.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderClasses.h"
#include "src/dungeon/AStarNavMesh.h"

using namespace engine;

namespace {

// 30 rooms of 8 x 8 units in 6 columns and 5 rows, 2 units apart. Each room's walkable mesh is a
// grid of cells x cells squares, two triangles each (the benchmark's argument); every other room
// has a 2 x 2 pillar off its centre, so paths bend inside rooms too.
constexpr int kCols = 6, kRows = 5;
constexpr float kRoom = 8, kGap = 2, kPitch = kRoom + kGap;
constexpr float kPillarLo = 4, kPillarHi = 6;

bool hasPillar(int room) { return room % 2 == 1; }
bool inPillar(float x, float z) { return x > kPillarLo && x < kPillarHi && z > kPillarLo && z < kPillarHi; }

NavMeshSource roomMesh(int cells, bool pillar) {
  NavMeshSource s;
  const float cell = kRoom / cells;
  for (int r = 0; r <= cells; ++r)
    for (int c = 0; c <= cells; ++c) s.vertices.push_back({c * cell, 0, r * cell});
  auto at = [&](int c, int r) { return r * (cells + 1) + c; };
  for (int r = 0; r < cells; ++r)
    for (int c = 0; c < cells; ++c) {
      if (pillar && inPillar((c + 0.5f) * cell, (r + 0.5f) * cell)) continue;
      s.triangles.insert(s.triangles.end(), {at(c, r), at(c, r + 1), at(c + 1, r + 1)});
      s.triangles.insert(s.triangles.end(), {at(c, r), at(c + 1, r + 1), at(c + 1, r)});
    }
  return s;
}

struct Door {
  NavNode* a;
  NavNode* b;
};

struct RecastBake {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  int polys = 0;
  ~RecastBake() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }
};

// The same rooms through Recast's usual pipeline, one tile, no agent radius (our meshes are the
// walkable area itself), doors as two-way off-mesh links between the same node centres we link.
std::unique_ptr<RecastBake> bake(const std::vector<float>& verts, const std::vector<int>& tris,
                                 const std::vector<Door>& doors, float cell = 0.05f) {
  rcContext ctx(false);
  rcConfig cfg{};
  cfg.cs = cell;
  cfg.ch = 0.05f;
  cfg.walkableSlopeAngle = 45;
  cfg.walkableHeight = 40;
  cfg.walkableClimb = 8;
  cfg.walkableRadius = 0;
  cfg.maxEdgeLen = 0;
  cfg.maxSimplificationError = 0.01f;
  cfg.minRegionArea = 0;
  cfg.mergeRegionArea = 400;
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  const int nv = static_cast<int>(verts.size() / 3), nt = static_cast<int>(tris.size() / 3);
  rcCalcBounds(verts.data(), nv, cfg.bmin, cfg.bmax);
  cfg.bmin[0] -= 0.5f;
  cfg.bmin[1] -= 1;
  cfg.bmin[2] -= 0.5f;
  cfg.bmax[0] += 0.5f;
  cfg.bmax[1] += 2;
  cfg.bmax[2] += 0.5f;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  rcHeightfield* solid = rcAllocHeightfield();
  rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
  std::vector<unsigned char> areas(nt, 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
  rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *solid, cfg.walkableClimb);
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
  rcCompactHeightfield* chf = rcAllocCompactHeightfield();
  rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf);
  rcFreeHeightField(solid);
  rcBuildDistanceField(&ctx, *chf);
  rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
  rcContourSet* cset = rcAllocContourSet();
  rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
  rcPolyMesh* pmesh = rcAllocPolyMesh();
  rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
  rcFreeCompactHeightfield(chf);
  rcFreeContourSet(cset);
  for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = 1;

  std::vector<float> offVerts;
  std::vector<float> offRad;
  std::vector<unsigned short> offFlags;
  std::vector<unsigned char> offAreas, offDir;
  std::vector<unsigned int> offId;
  for (auto& d : doors) {
    Vec3 a = d.a->worldPosition(), b = d.b->worldPosition();
    offVerts.insert(offVerts.end(), {a.x, a.y, a.z, b.x, b.y, b.z});
    offRad.push_back(0.3f);
    offFlags.push_back(1);
    offAreas.push_back(0);
    offDir.push_back(DT_OFFMESH_CON_BIDIR);
    offId.push_back(static_cast<unsigned>(offId.size()));
  }
  dtNavMeshCreateParams params{};
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  // No detail mesh: the floors are flat, Detour triangulates the polygons itself.
  params.offMeshConVerts = offVerts.data();
  params.offMeshConRad = offRad.data();
  params.offMeshConFlags = offFlags.data();
  params.offMeshConAreas = offAreas.data();
  params.offMeshConDir = offDir.data();
  params.offMeshConUserID = offId.data();
  params.offMeshConCount = static_cast<int>(doors.size());
  params.walkableHeight = 2;
  params.walkableRadius = 0;
  params.walkableClimb = 0.4f;
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  auto out = std::make_unique<RecastBake>();
  out->polys = pmesh->npolys;
  bool ok = dtCreateNavMeshData(&params, &data, &size);
  rcFreePolyMesh(pmesh);
  if (!ok) return nullptr;
  out->mesh = dtAllocNavMesh();
  out->mesh->init(data, size, DT_TILE_FREE_DATA);
  out->query = dtAllocNavMeshQuery();
  out->query->init(out->mesh, 4096);
  return out;
}

struct Dungeon {
  NavWorld* nav;
  std::unique_ptr<RecastBake> recast;
  std::vector<std::pair<Vec3, Vec3>> trips;
  size_t triangles = 0, polygons = 0;

  explicit Dungeon(int cells) {
    markMainThread();
    nav = SceneObject::create("AStar")->addComponent<NavWorld>();
    std::vector<NavMeshGraph*> rooms;
    std::vector<float> verts;
    std::vector<int> tris;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        NavMeshSource s = roomMesh(cells, hasPillar(r * kCols + c));
        Vec3 at(c * kPitch, 0, r * kPitch);
        int base = static_cast<int>(verts.size() / 3);
        for (auto& v : s.vertices) verts.insert(verts.end(), {v.x + at.x, v.y + at.y, v.z + at.z});
        // The grid winds with its face up, as Recast's slope test expects.
        for (size_t i = 0; i < s.triangles.size(); i += 3)
          tris.insert(tris.end(), {base + s.triangles[i], base + s.triangles[i + 1], base + s.triangles[i + 2]});
        rooms.push_back(nav->addNavMeshGraph(std::move(s), at, Vec3(0), 1));
      }
    nav->scan();
    // A snake through the rows, plus a shortcut between rows: a tree-like dungeon with a loop.
    std::vector<Door> doors;
    auto link = [&](NavMeshGraph* a, NavMeshGraph* b, const Vec3& door) {
      NavNode* x = a->nearestNode(door);
      NavNode* y = b->nearestNode(door);
      uint32_t cost = intDistance(x->position, y->position);
      x->addConnection(y, cost);
      y->addConnection(x, cost);
      doors.push_back({x, y});
    };
    auto room = [&](int c, int r) { return rooms[r * kCols + c]; };
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c + 1 < kCols; ++c)
        link(room(c, r), room(c + 1, r), {c * kPitch + kRoom + kGap / 2, 0, r * kPitch + kRoom / 2});
    for (int r = 0; r + 1 < kRows; ++r) {
      int c = r % 2 == 0 ? kCols - 1 : 0;
      link(room(c, r), room(c, r + 1), {c * kPitch + kRoom / 2, 0, r * kPitch + kRoom + kGap / 2});
      if (r == 1) link(room(2, r), room(2, r + 1), {2 * kPitch + kRoom / 2, 0, r * kPitch + kRoom + kGap / 2});
    }
    for (auto& g : nav->graphs()) {
      triangles += g->nodes().size();
      polygons += g->polygons().size();
    }
    recast = bake(verts, tris, doors);

    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, kCols * kRows - 1);
    std::uniform_real_distribution<float> in(0.3f, kRoom - 0.3f);
    auto point = [&](int room) {
      float x, z;
      do {
        x = in(rng);
        z = in(rng);
      } while (hasPillar(room) && x > kPillarLo - 0.3f && x < kPillarHi + 0.3f && z > kPillarLo - 0.3f &&
               z < kPillarHi + 0.3f);
      return Vec3(room % kCols * kPitch + x, 0, room / kCols * kPitch + z);
    };
    for (int i = 0; i < 512; ++i) {
      int a = pick(rng), b = pick(rng);
      Vec3 from = point(a);
      Vec3 to = point(b);
      trips.emplace_back(from, to);
    }
  }
};

// The sample's 30-room map: grown with seed 7, one graph per room from its template's navigation
// mesh at the room's pose, a door link per child room at its own socket, all scanned once. For
// Recast the rooms' floors are drawn in by 1 % round their centres, so rooms that touch stay apart
// but for the doors' off-mesh links between the nodes the door links join.
struct SampleDungeon {
  NavWorld* nav;
  std::unique_ptr<RecastBake> recast;
  std::vector<std::pair<Vec3, Vec3>> trips;
  std::pair<Vec3, Vec3> rootToFarthest;
  size_t triangles = 0, polygons = 0, rooms = 0;

  static NavMeshSource floorOf(const std::string& model) {
    namespace fs = std::filesystem;
    const fs::path assets = sample_dungeon::sourceDir() / "content/assets";
    auto tpl = nlohmann::json::parse(sample_dungeon::readText(assets / "Arts/Level/Room" / (model + ".json")));
    std::string meshName;
    for (auto& c : tpl["root"]["children"])
      if (c["name"] == "NavMesh")
        for (auto& comp : c["components"])
          if (comp["type"] == "MeshFilter") meshName = comp["fields"]["sharedMesh"]["asset"];
    std::string error;
    auto asset = createAssetFromDocument(nlohmann::json::parse(sample_dungeon::readText(assets / (meshName + ".json"))),
                                         meshName, nullptr, &error);
    NavMeshSource s;
    if (!asset) std::fprintf(stderr, "the floor %s of %s did not load: %s\n", meshName.c_str(), model.c_str(), error.c_str());
    if (auto* mesh = dynamic_cast<Mesh*>(asset.get())) {
      s.vertices = mesh->vertices;
      s.triangles = mesh->triangles();
    }
    return s;
  }

  SampleDungeon() {
    markMainThread();
    registerRenderClasses();
    tessar::MapMaker* mm = sample_dungeon::newMaker();
    Random::seed(7);
    while (sample_dungeon::grow(mm)) {
    }
    nav = SceneObject::create("AStar")->addComponent<NavWorld>();
    std::vector<float> verts;
    std::vector<int> tris;
    struct Placed {
      tessar::MapNode* node;
      NavMeshGraph* graph;
      int depth;
    };
    std::vector<Placed> placed;
    std::function<void(tessar::MapNode*, NavMeshGraph*, int)> place = [&](tessar::MapNode* n, NavMeshGraph* parent, int depth) {
      NavMeshSource s = floorOf(n->m_mapRoom->m_model);
      for (size_t i = 0; i < s.triangles.size(); ++i) {
        Vec3 w = n->m_position + n->m_rotation * (s.vertices[size_t(s.triangles[i])] * 0.99f);
        verts.insert(verts.end(), {w.x, w.y, w.z});
        tris.push_back(int(tris.size()));
      }
      NavMeshGraph* g = nav->addNavMeshGraph(std::move(s), n->m_position, quatToEuler(n->m_rotation), 1);
      if (parent) {
        auto* link = SceneObject::create("link")->addComponent<tessar::AStarNavMeshLink>();
        link->startGraph = parent;
        link->endGraph = g;
        link->linkPoint = n->m_position + n->m_rotation * n->m_parentJoin->m_curjoinPoint->m_position;
      }
      placed.push_back({n, g, depth});
      for (auto& c : n->m_children) place(c.get(), g, depth + 1);
    };
    place(mm->m_nodeRoot.get(), nullptr, 0);
    nav->scan();
    std::vector<Door> doors;
    for (auto* l : GraphModifier::registered())
      if (auto* link = dynamic_cast<tessar::AStarNavMeshLink*>(l); link && link->startNode && link->endNode)
        doors.push_back({link->startNode.get(), link->endNode.get()});
    for (auto& g : nav->graphs()) {
      triangles += g->nodes().size();
      polygons += g->polygons().size();
    }
    rooms = placed.size();
    recast = bake(verts, tris, doors, 0.1f);

    auto far = std::max_element(placed.begin(), placed.end(), [](auto& a, auto& b) { return a.depth < b.depth; });
    rootToFarthest = {placed.front().node->m_position, far->node->m_position};
    std::mt19937 rng(11);
    std::uniform_int_distribution<size_t> pick(0, placed.size() - 1);
    std::uniform_real_distribution<float> in(-9, 9);
    auto point = [&](size_t room) {
      tessar::MapNode* n = placed[room].node;
      return n->m_position + n->m_rotation * Vec3(in(rng), 0, in(rng));
    };
    for (int i = 0; i < 512; ++i) {
      Vec3 from = point(pick(rng));
      trips.emplace_back(from, point(pick(rng)));
    }
  }
};

// One dungeon at a time: the path-finding instance is a singleton.
std::unique_ptr<Dungeon> g_grid;
std::unique_ptr<SampleDungeon> g_sample;
int g_gridCells = 0;

void dropDungeons() {
  if (g_grid) destroyImmediate(g_grid->nav->sceneObject());
  if (g_sample) destroyImmediate(g_sample->nav->sceneObject());
  g_grid.reset();
  g_sample.reset();
  g_gridCells = 0;
}

// Made after the first graph, so it goes before the graphs' reference table at exit and the
// graphs leave while the table is there.
struct DropAtExit {
  ~DropAtExit() { dropDungeons(); }
};

Dungeon& dungeon(int cells) {
  if (g_gridCells != cells) {
    dropDungeons();
    g_grid = std::make_unique<Dungeon>(cells);
    g_gridCells = cells;
  }
  static DropAtExit drop;
  return *g_grid;
}

SampleDungeon& sampleDungeon() {
  if (!g_sample) {
    dropDungeons();
    g_sample = std::make_unique<SampleDungeon>();
  }
  static DropAtExit drop;
  return *g_sample;
}

float polylineLength(const std::vector<Vec3>& pts) {
  float len = 0;
  for (size_t i = 1; i < pts.size(); ++i) len += glm::length(pts[i] - pts[i - 1]);
  return len;
}

struct DetourRun {
  dtQueryFilter filter;
  dtPolyRef corridor[512];
  float straight[512 * 3];
  unsigned char flags[512];
  dtPolyRef refs[512];
  int straightCount = 0;
  bool ok = false;
  DetourRun() {
    filter.setIncludeFlags(0xffff);
    filter.setExcludeFlags(0);
  }
  void run(dtNavMeshQuery* q, const Vec3& from, const Vec3& to) {
    const float ext[3] = {2, 4, 2};
    float s[3] = {from.x, from.y, from.z}, e[3] = {to.x, to.y, to.z}, sp[3], ep[3];
    dtPolyRef sr = 0, er = 0;
    q->findNearestPoly(s, ext, &filter, &sr, sp);
    q->findNearestPoly(e, ext, &filter, &er, ep);
    int n = 0;
    straightCount = 0;
    ok = sr && er && dtStatusSucceed(q->findPath(sr, er, sp, ep, &filter, corridor, &n, 512)) && n > 0 &&
         !(corridor[n - 1] != er);
    if (n > 0) q->findStraightPath(sp, ep, corridor, n, straight, flags, refs, &straightCount, 512);
  }
  std::vector<Vec3> points() const {
    std::vector<Vec3> out;
    for (int i = 0; i < straightCount; ++i) out.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
    return out;
  }
};

double percentile(std::vector<double>& v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(v.size() * p))];
}

struct Lengths {
  double worst, sum;
  size_t compared, failed;
};

// Both medians and 99th percentiles, their ratios (ours over Detour's), the length ratios and the
// sizes of both meshes.
void report(benchmark::State& state, std::vector<double>& oursUs, std::vector<double>& detourUs, const Lengths& l,
            size_t triangles, size_t polygons, int detourPolys) {
  double om = percentile(oursUs, 0.5), op = percentile(oursUs, 0.99);
  double dm = percentile(detourUs, 0.5), dp = percentile(detourUs, 0.99);
  state.counters["ours_median_us"] = om;
  state.counters["ours_p99_us"] = op;
  state.counters["detour_median_us"] = dm;
  state.counters["detour_p99_us"] = dp;
  state.counters["median_ratio"] = dm > 0 ? om / dm : 0;
  state.counters["p99_ratio"] = dp > 0 ? op / dp : 0;
  state.counters["length_ratio_max"] = l.worst;
  state.counters["length_ratio_mean"] = l.compared ? l.sum / double(l.compared) : 0;
  state.counters["disagree"] = static_cast<double>(l.failed);
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["polygons"] = static_cast<double>(polygons);
  state.counters["detour_polys"] = detourPolys;
  state.SetItemsProcessed(state.iterations());
}

void BM_DungeonPath(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  auto& d = dungeon(cells);
  if (!d.recast) {
    state.SkipWithError("the Recast bake failed");
    return;
  }
  const NavSearchGraph& graph = d.nav->searchGraph();
  PathSearch search;
  NavPath path;
  DetourRun detour;

  // Lengths over every trip, once.
  double worst = 0, sum = 0;
  size_t failed = 0, compared = 0;
  for (auto& trip : d.trips) {
    path.start = trip.first;
    path.end = trip.second;
    search.run(graph, path);
    detour.run(d.recast->query, trip.first, trip.second);
    if (path.error || !detour.ok) {
      failed += path.error != !detour.ok;
      continue;
    }
    double ours = polylineLength(path.vectorPath), theirs = polylineLength(detour.points());
    double ratio = theirs > 1e-3 ? ours / theirs : 1;
    if (ratio > 1.005) {  // a trip that misses the goal, to look into
      std::fprintf(stderr, "cells %d: (%.3f %.3f) to (%.3f %.3f) is %.4f of Detour's length\n", cells,
                   trip.first.x, trip.first.z, trip.second.x, trip.second.z, ratio);
    }
    worst = std::max(worst, ratio);
    sum += ratio;
    ++compared;
  }

  std::vector<double> oursUs, detourUs;
  oursUs.reserve(1 << 20);
  detourUs.reserve(1 << 20);
  size_t i = 0;
  for (auto _ : state) {
    auto& trip = d.trips[i++ % d.trips.size()];
    path.start = trip.first;
    path.end = trip.second;
    auto t0 = std::chrono::steady_clock::now();
    search.run(graph, path);
    auto t1 = std::chrono::steady_clock::now();
    detour.run(d.recast->query, trip.first, trip.second);
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(path.vectorPath.data());
    benchmark::DoNotOptimize(detour.straightCount);
    oursUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    detourUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
  }
  report(state, oursUs, detourUs, {worst, sum, compared, failed}, d.triangles, d.polygons, d.recast->polys);
}
BENCHMARK(BM_DungeonPath)->Arg(4)->Arg(8)->Arg(16)->Iterations(20000);

// The sample map through the path requests the battle makes: each trip is one request answered
// by the instance's update step, timed from the request to the answer; Detour's three calls on
// the same trip beside it.
void runSampleTrips(benchmark::State& state, const std::vector<std::pair<Vec3, Vec3>>& trips) {
  auto& d = sampleDungeon();
  if (!d.recast) {
    state.SkipWithError("the Recast bake failed");
    return;
  }
  auto* seeker = SceneObject::create("seeker")->addComponent<PathRequester>();
  NavPathPtr got;
  auto request = [&](const std::pair<Vec3, Vec3>& trip) {
    got.reset();
    seeker->startPath(trip.first, trip.second, [&](const NavPathPtr& p) { got = p; });
    d.nav->update();
  };
  DetourRun detour;
  double worst = 0, sum = 0;
  size_t failed = 0, compared = 0;
  for (auto& trip : trips) {
    request(trip);
    detour.run(d.recast->query, trip.first, trip.second);
    bool ours = got && !got->error;
    if (!ours || !detour.ok) {
      failed += ours == detour.ok ? 0 : 1;
      continue;
    }
    double theirs = polylineLength(detour.points());
    double ratio = theirs > 1e-3 ? polylineLength(got->vectorPath) / theirs : 1;
    if (ratio > 1.005)
      std::fprintf(stderr, "sample: (%.3f %.3f) to (%.3f %.3f) is %.4f of Detour's length\n", trip.first.x, trip.first.z,
                   trip.second.x, trip.second.z, ratio);
    worst = std::max(worst, ratio);
    sum += ratio;
    ++compared;
  }
  std::vector<double> oursUs, detourUs, searchUs;
  PathSearch search;
  NavPath bare;
  size_t i = 0;
  for (auto _ : state) {
    auto& trip = trips[i++ % trips.size()];
    auto t0 = std::chrono::steady_clock::now();
    request(trip);
    auto t1 = std::chrono::steady_clock::now();
    detour.run(d.recast->query, trip.first, trip.second);
    auto t2 = std::chrono::steady_clock::now();
    bare.start = trip.first;
    bare.end = trip.second;
    search.run(d.nav->searchGraph(), bare);
    auto t3 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(got.get());
    benchmark::DoNotOptimize(detour.straightCount);
    benchmark::DoNotOptimize(bare.vectorPath.data());
    oursUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    detourUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    searchUs.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
  }
  // The search alone, without the request and the update step around it.
  state.counters["search_median_us"] = percentile(searchUs, 0.5);
  report(state, oursUs, detourUs, {worst, sum, compared, failed}, d.triangles, d.polygons, d.recast->polys);
  state.counters["rooms"] = static_cast<double>(d.rooms);
  destroyImmediate(seeker->sceneObject());
}

void BM_SampleMapRootToFarthest(benchmark::State& state) {
  runSampleTrips(state, {sampleDungeon().rootToFarthest});
}
BENCHMARK(BM_SampleMapRootToFarthest)->Iterations(5000);

void BM_SampleMapRandomPairs(benchmark::State& state) { runSampleTrips(state, sampleDungeon().trips); }
BENCHMARK(BM_SampleMapRandomPairs)->Iterations(20000);

}  // namespace
