# shellcheck shell=bash
# Configures and builds a CMake preset, one way for the set-up scripts.
# Sourced by a script that has changed to the top of the tree:
#
#   source tools/preset.sh
#   build_preset dev                      # the build preset's targets
#   build_preset dev cecalc-cli ...       # only these
#
# It configures only when the preset's build folder has no build files yet
# or the presets changed since its last configure (the build files alone
# would keep the old cache variables), so a second run only rebuilds what
# changed.

# The build folder a configure preset writes to, as CMakePresets.json gives
# it (through the presets it inherits from). The check has to look there: a
# preset that builds elsewhere than build/NAME was configured anew on every
# run.
preset_binary_dir() {
  python3 - "$1" <<'EOF'
import json
import sys

name = sys.argv[1]
with open("CMakePresets.json", encoding="utf-8") as file:
    presets = {preset["name"]: preset for preset in json.load(file)["configurePresets"]}


def binary_dir(preset_name):
    preset = presets[preset_name]
    if "binaryDir" in preset:
        return preset["binaryDir"]
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        found = binary_dir(parent)
        if found:
            return found
    return None


folder = binary_dir(name)
if folder is None:
    sys.exit(f"preset {name} names no build folder")
print(folder.replace("${sourceDir}/", "").replace("${presetName}", name))
EOF
}

build_preset() {
  local preset=$1 dir
  shift
  dir=$(preset_binary_dir "$preset")
  if [[ ! -f $dir/build.ninja || CMakePresets.json -nt $dir/CMakeCache.txt ]]; then
    cmake --preset "$preset"
  fi
  if (($#)); then
    cmake --build --preset "$preset" --target "$@"
  else
    cmake --build --preset "$preset"
  fi
}
