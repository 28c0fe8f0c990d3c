// The function the core calls back for the batch mode's output: the
// worker's, which sets Module.cecalcHost before a run.
mergeInto(LibraryManager.library, {
  cecalc_host_write: function (data, size) {
    return Module["cecalcHost"].write(data, size);
  },
});
