#pragma once

namespace pelora::qt {

// Qt's raster painting splits large fills over the global thread pool and waits for every part.
// A part handed to a pool thread the system refused to create never runs, so that paint would
// wait for ever. This starts all the pool's threads at once, with small stacks and no expiry, so
// no paint ever needs a new thread; threads the system refuses are taken out of the pool again.
// The binding calls it once the first window is built, before it is shown; later calls only
// return the number of threads the pool holds: 0 means none could start, and large paints
// could not finish.
int startPaintThreads();

}  // namespace pelora::qt
