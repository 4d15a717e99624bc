#include "app/batch.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/checks.h"
#include "app/dialogtexts.h"
#include "engine/grainvort.h"
#include "platform/tally.h"

namespace mc {

namespace {

int fail(const std::string& message) {
  std::cout.flush();
  std::cerr << "mcgrain: " << message << "\n";
  return 1;
}

}  // namespace

int runBatch(const Options& options, std::vector<RunObserver*> observers) {
  std::error_code ec;
  std::filesystem::create_directories(options.root, ec);
  if (!std::filesystem::is_directory(options.root))
    return fail("cannot use the folder " + options.root.string() +
                (ec ? ": " + ec.message() : std::string()));

  StdoutTextWindow window;
  SystemClock clock;
  auto prog = std::make_unique<Program>(window, clock, options.root, options.seed);
  prog->observers = std::move(observers);

  // "Run Code" starts from the dialogs' texts, "Run Default" from the built-in table;
  // settings go on top. With settings the table is loaded here, since the run would
  // otherwise copy it over them.
  bool USEDEF = options.useDefault;
  if (!USEDEF)
    storeDialogDefaults(prog->params);
  else if (!options.settings.empty()) {
    loadBuiltinTable(prog->params);
    USEDEF = false;
  }
  for (const auto& [name, value] : options.settings)
    if (std::string e = applySetting(prog->params, name, value); !e.empty()) return fail(e);

  RunParams probe = prog->params;
  if (USEDEF) loadBuiltinTable(probe);
  if (std::string e = checkRunParams(probe); !e.empty()) return fail(e);

  for (const char* dir : {"c:\\MC", "c:\\MC\\orien", "c:\\MC\\size", "c:\\MC\\topol", "c:\\MC\\temp"})
    prog->files.paths().createDirectory(dir);

  try {
    GRAINVORT(USEDEF, *prog);
    prog->files.closeAll();
  } catch (const IoError& e) {
    return fail(e.what());
  } catch (const TallyError& e) {
    return fail(e.what());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  std::cout.flush();
  return 0;
}

}  // namespace mc
