// The tries of one item of a run (a ticker of an update, a chunk of a period
// download): the same item again after a failed try, at most maxTries tries
// in all (at least one, whatever the setting says), and the request pause
// after every try, the last failed one and a successful one included.
#ifndef MIRABAR_APP_ENGINE_TRIES_H
#define MIRABAR_APP_ENGINE_TRIES_H

// beforeTry() runs before every try; false ends the item without trying (a
// stop, or nothing could be kept). attempt(last) makes one try, last telling
// whether no other will follow; it returns true when the item is done (it
// succeeded, or trying again cannot help). pause() follows every try.
// False when beforeTry ended the item, true once its tries are over.
template <class BeforeTry, class Attempt, class Pause>
[[nodiscard]] bool TryItem(int maxTries, BeforeTry&& beforeTry, Attempt&& attempt, Pause&& pause) {
  for (int tries = 1;; ++tries) {
    if (!beforeTry()) return false;
    const bool last = tries >= maxTries;
    const bool done = attempt(last) || last;
    pause();
    if (done) return true;
  }
}

#endif
