// The nested progress of a map load or bloat (mapprogress.h).
#include "engine/map/mapprogress.h"

#include "base/os/oserr.h"

namespace {

// Runs after the position has been updated, so a callback that reads the object sees the new
// value.
void Report(MapProgress* progress) {
    if (!progress->callback)
        return;
    progress->lastReported = progress->position;
    progress->callback(0, progress->user, progress->position);
}

}  // namespace

void MapProgressInit(MapProgress* progress, MapProgressCallback callback, uint32_t user) {
    ASSERT(progress);
    progress->callback = callback;
    progress->user = user;
    progress->position = 0.0f;
    progress->nextStart = 0.0f;
    progress->lastReported = 0.0f;
    progress->m_tasks.SetCount(0, 0);
    progress->m_tasks.SetChunkSize(32);
    progress->m_tasks.SetAlloc(4, 0);
    // This task spans the whole range and gives the first push a length to take its share of.
    progress->m_tasks.Add(MapProgressTask{0.0f, 1.0f});
}

void MapProgressPush(MapProgress* progress, float cost) {
    ASSERT(progress);
    ASSERT(cost <= 1.0f);
    ASSERT_TEXT(progress->m_tasks.Count(), "m_tasks.Count()");
    const MapProgressTask top = progress->m_tasks.Top();
    // A nested task starts where its parent does until a sibling closes: a push of 0.25 and then
    // 0.5 opens 0 to 0.25 and then 0 to 0.125.
    const float start = progress->nextStart;
    progress->m_tasks.Add(MapProgressTask{start, start + (top.end - top.start) * cost});
}

void MapProgressPop(MapProgress* progress) {
    ASSERT(progress);
    ASSERT_TEXT(progress->m_tasks.Count() > 1, "m_tasks.Count() > 1");
    const MapProgressTask task = progress->m_tasks.Pop();
    // Jumps to the end even if the subtasks covered less, which skips the unused share.
    progress->position = task.end;
    progress->nextStart = task.end;
    if (progress->callback)
        Report(progress);
}

void MapProgressSet(MapProgress* progress, float fraction) {
    ASSERT(progress);
    ASSERT_TEXT(progress->m_tasks.Count(), "m_tasks.Count()");
    const MapProgressTask& top = progress->m_tasks.Top();
    // nextStart stays put, so a later push ignores this position. A smaller fraction moves the
    // position back.
    progress->position = top.start + (top.end - top.start) * fraction;
    progress->lastReported = progress->position;
    Report(progress);
}
