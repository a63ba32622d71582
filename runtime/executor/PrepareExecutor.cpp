// The prepare executor: performs the pending seeks of preparing clip renders on two
// background threads. It lives as long as its references; the last Release lets the
// threads finish every queued seek, then joins them.
#include <memory>
#include "core/ClassTable.h"
#include "executor/SeekQueue.h"
#include "mox/IMoxProcessing.h"
#include "mox/MoxComObject.h"
#include "mox/MoxGuids.h"

namespace moxrt {
namespace {

class CMoxPrepareExecutor final : public MoxComObject<CMoxPrepareExecutor, IMoxPrepareExecutor> {
public:
    CMoxPrepareExecutor() : m_queue(std::make_shared<SeekQueue>()) {}

    void* Answer(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_IMoxPrepareExecutor) return static_cast<IMoxPrepareExecutor*>(this);
        return nullptr;
    }

    /// Takes one reference to each render of the list (null renders are skipped); the
    /// caller keeps its own and may empty the list at once.
    HRESULT Submit(std::vector<MoxPendingSeek>* seeks) override {
        if (!seeks) return E_POINTER;
        return MoxGuarded([&] {
            std::vector<SeekJob> jobs;
            jobs.reserve(seeks->size());
            for (const MoxPendingSeek& seek : *seeks)
                if (seek.first) jobs.push_back(SeekJob{CMoxComPtr<IMoxRender>(seek.first), seek.second});
            m_queue->Submit(std::move(jobs));
            return S_OK;
        });
    }

    /// E_FAIL without waiting when called from a seek the executor is making (it would
    /// wait for itself).
    HRESULT Drain() override { return m_queue->Drain() ? S_OK : E_FAIL; }

    std::int64_t GetCompletedCount() override { return m_queue->Completed(); }

    HRESULT Withdraw(IMoxRender* render) override {
        if (!render) return E_POINTER;
        return MoxGuarded([&] {
            m_queue->Withdraw(render);
            return S_OK;
        });
    }

private:
    friend class MoxComObject<CMoxPrepareExecutor, IMoxPrepareExecutor>;
    ~CMoxPrepareExecutor() { m_queue->Stop(); }

    std::shared_ptr<SeekQueue> m_queue;
};

}  // namespace

HRESULT CreatePrepareExecutor(REFIID iid, void** out) { return MoxCreate<CMoxPrepareExecutor>(iid, out); }

}  // namespace moxrt
