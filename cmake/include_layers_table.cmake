# The layers of the suite, lowest first, as the include check reads them
# (cmake/include_layers.cmake). A file may include its own folder and the
# folders of lower layers; two folders of the same layer do not include each
# other. A sub-folder listed here is a folder of its own; one not listed
# belongs to its parent (tests/ and testing/ included).
#
# Each entry: <folder>=<layer>.
set(VOCARIS_LAYERS
  # the operating system's services, behind our interfaces
  platform=0
  # message tables, language, dates, packed records
  foundation=1
  # the databases' structure; sound; notation; the control set
  dbstructure=2 sound=2 notation=2 controls=2
  # the curriculum model shared by the training program and the editor
  curriculum=3
  # the training program's shell library: main window, routing, login, data module
  shell=4
  # the exercises: question engines, then the exercise-window frame and the
  # rhythm material, then the windows (the melody window uses the interval
  # window's tables, the intonation window the melody window's staves)
  exercises/engine=5
  exercises/frame=6 exercises/patterns=6
  exercises/intervals=7 exercises/rhythm=7
  exercises/melody=8
  exercises/intonation=9
  # the programs: each wires the libraries together; none includes another
  vocaris=10 plancraft=10 explorer=10 admin=10 soundtest=10 helpplayer=10 setup=10)

# Outside the layering: benchmarks, fuzz targets, build tools and data may
# include any folder; no layered folder includes them.
set(VOCARIS_OUTSIDE_LAYERS bench fuzz tools resources cmake docs)

# Includes that run against the layers today, each with its reason. The check
# fails when an entry is no longer needed, so the list only shrinks.
# Each entry: <folder of the including file>><included folder>.
set(VOCARIS_LAYER_EXCEPTIONS
  # The curriculum store's tests make their base folder through the shell's
  # base-folder helpers (base path, locks), which the store reads at run time.
  curriculum/tests>shell)
