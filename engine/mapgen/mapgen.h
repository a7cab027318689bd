#pragma once
// engine::Mapgen: the map generator of a world. It keeps the registered biomes, ores and
// decorations and fills whole map chunks (chunksize^3 blocks, 80^3 nodes by default) from
// the world seed alone: a chunk's content depends only on the seed and its position, never
// on the order chunks are generated in. Ores and decorations are clipped to their chunk.
//
// Chunks are aligned so that the chunk holding block 0 spans blocks -2..2 (for chunksize 5):
// chunk k covers blocks k*cs - cs/2 .. k*cs - cs/2 + cs - 1 on each axis.
//
// The map-generated callbacks are not kept here: the World runs them after each chunk.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/node.h"
#include "engine/core/vec.h"
#include "engine/map/map_buffer.h"
#include "engine/mapgen/defs.h"

namespace engine {

class Registry;
class Log;
class Map;
class PcgRandom;
struct ResolvedSchematic;
struct MapgenState;

class Mapgen {
 public:
  // The registry is read when generation starts (names resolve then), not here.
  Mapgen(const Registry& reg, MapgenParams params, Log& log);
  ~Mapgen();
  Mapgen(const Mapgen&) = delete;
  Mapgen& operator=(const Mapgen&) = delete;

  const MapgenParams& params() const { return params_; }
  const std::string& name() const { return params_.name; }
  uint64_t seed() const { return params_.seed; }
  int water_level() const { return params_.water_level; }

  // ---- registrations (load time; a change takes effect from the next chunk) ----
  void register_biome(BiomeDef def);
  void register_ore(OreDef def);
  // A schematic decoration with a schematic_file and no schematic reads the file now; a
  // file that cannot be read is logged at "error" and the decoration places nothing.
  void register_decoration(DecorationDef def);
  void clear_biomes();
  void clear_ores();
  void clear_decorations();
  const std::vector<BiomeDef>& biomes() const { return biomes_; }
  const std::vector<OreDef>& ores() const { return ores_; }
  const std::vector<DecorationDef>& decorations() const { return decorations_; }

  // ---- chunk geometry ----
  int chunk_side_nodes() const { return params_.chunksize * 16; }
  // The chunk (chunk coordinates) holding a block.
  Pos chunk_of_block(Pos bp) const;
  Pos chunk_min_block(Pos chunk) const;
  Pos chunk_max_block(Pos chunk) const;
  Pos chunk_min_node(Pos chunk) const { return chunk_min_block(chunk) * 16; }
  Pos chunk_max_node(Pos chunk) const { return chunk_max_block(chunk) * 16 + Pos{15, 15, 15}; }
  // Depends on the world seed and the chunk's lowest node; handed to map-generated callbacks.
  uint64_t chunk_seed(Pos chunk_min_node) const;

  // ---- generation ----
  // Fills every cell of the chunk (contents and state bytes; light is left 0). `into` is
  // made over the chunk's nodes when its area differs.
  void generate_chunk(Pos chunk, MapBuffer& into);
  // The ground height the generator makes at a column, without caves and decorations;
  // nullopt when it makes no ground there ("void"). Used to find a spawn point.
  std::optional<int> surface_height(int x, int z);
  // A dry place near the origin: the air cell above the ground of the nearest column (in a
  // square spiral) whose ground lies above the water level and not in the mountains.
  std::optional<Pos> find_spawn_point(int search_radius = 4000);

  // The registered biome the generator chooses at a position (v5, v7, flat), nullptr when
  // none is registered or the generator ignores biomes.
  const BiomeDef* biome_at(Pos p);

  // Evaluates only the noises generate_chunk evaluates for a chunk (benchmark baseline).
  void evaluate_noises_only(Pos chunk);

  // ---- generation on other threads ----
  // A working state of its own for one thread: chunks generated through it equal those of
  // generate_chunk. Made on the thread that owns the generator; afterwards generate_chunk
  // with it may run on any one thread at a time, alongside the others, as long as nothing is
  // registered and the registry does not change.
  class ThreadState {
   public:
    ThreadState();
    ~ThreadState();

   private:
    friend class Mapgen;
    std::unique_ptr<MapgenState> state_;
  };
  std::unique_ptr<ThreadState> make_thread_state();
  void generate_chunk(Pos chunk, MapBuffer& into, ThreadState& state) const;
  // Grows with every preparation: thread states made before a change of the registrations
  // no longer match.
  uint64_t preparation() const { return preparation_; }

  // Resolves names to content ids (done on demand before generating); call again after
  // registry changes.
  void prepare();

  // Schematics read from files, kept by path (nullptr after logging an error).
  std::shared_ptr<const Schematic> schematic_from_file(const std::string& path);

  // The chunk whose map-generated callbacks are running, for World::current_chunk_buffer.
  struct InProgress {
    bool active = false;
    Pos minp, maxp;
    std::unique_ptr<MapBuffer> buffer;  // read on first request, written back after each callback
  };
  InProgress& in_progress() { return in_progress_; }
  int generation_depth = 0;  // nested generate_area calls from callbacks

 private:
  void ensure_prepared();
  std::unique_ptr<MapgenState> build_state(Log& log) const;
  void generate_with(MapgenState& st, Pos chunk, MapBuffer& into) const;

  const Registry& reg_;
  MapgenParams params_;
  Log& log_;
  std::vector<BiomeDef> biomes_;
  std::vector<OreDef> ores_;
  std::vector<DecorationDef> decorations_;
  std::map<std::string, std::shared_ptr<const Schematic>> schematic_cache_;
  bool dirty_ = true;
  size_t prepared_node_count_ = 0;
  std::unique_ptr<MapgenState> state_;
  uint64_t preparation_ = 0;
  InProgress in_progress_;
};

// Places a schematic into a map area through one bulk buffer read and write (loaded blocks
// only). Answers false when no cell of it lies in the loaded map.
bool place_schematic_on_map(Map& map, Pos p, const Schematic& s, const SchematicPlacement& pl,
                            PcgRandom& rng);

}  // namespace engine
