#include "PixelStore.h"

#include "Pages.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace jpeg {
namespace {

// Stretched pictures are large, and they come and go page by page. Their pixels are mapped
// straight from the system, not taken through malloc, which after a few such blocks would
// keep them in its heap once freed (private memory then drifted by tens of megabytes from
// run to run). A picture that lets its pixels go hands the mapping on to the next picture
// that fits in it, whose rows are then already in memory: on some machines touching a fresh
// page costs more than decoding a row into it. Capacities round up to a power of two so
// boxes of nearly the same size share mappings.
class PixelStore {
public:
    struct Block {
        uchar* data;
        size_t capacity;
    };

    static PixelStore& instance() {
        // Never destroyed: an image may let its pixels go during static destruction.
        static auto* store = new PixelStore;
        return *store;
    }

    // A block of at least `bytes`, sized for `whole` should it be handed on later.
    Block take(size_t bytes, size_t whole) {
        // One thread paints pictures, so the store needs no lock.
        auto best = spare_.end();
        for (auto it = spare_.begin(); it != spare_.end(); ++it)
            if (it->capacity >= bytes && (best == spare_.end() || it->capacity < best->capacity))
                best = it;
        if (best != spare_.end()) {
            const Block block = *best;
            spare_.erase(best);
            return block;
        }
        const size_t capacity = std::bit_ceil(std::max(bytes, whole));
        void* data = MapPages(capacity);
        if (!data)
            return {nullptr, 0};
        // Touched now, the whole box's pages cost their first-touch price while the test
        // window opens, not on a later page turn that hands the block a taller picture.
        std::memset(data, 0, std::max(bytes, whole));
        return {static_cast<uchar*>(data), capacity};
    }

    void give(Block block) {
        spare_.push_back(block);
        // As many as one page of the test shows at most; the oldest go back to the system.
        while (spare_.size() > kKept) {
            UnmapPages(spare_.front().data, spare_.front().capacity);
            spare_.erase(spare_.begin());
        }
    }

private:
    static constexpr size_t kKept = 3;
    std::vector<Block> spare_;
};

void giveBack(void* info) {
    auto* block = static_cast<PixelStore::Block*>(info);
    PixelStore::instance().give(*block);
    delete block;
}

} // namespace

// An RGB32 image of the box's width and `rows` of its rows in a mapping from the store, one
// that could hold the whole box.
QImage mappedImage(QSize box, int rows) {
    const qsizetype bytesPerLine = qsizetype(box.width()) * 4;
    const PixelStore::Block block = PixelStore::instance().take(
        size_t(bytesPerLine) * size_t(rows), size_t(bytesPerLine) * size_t(box.height()));
    if (!block.data)
        return {};
    auto* info = new PixelStore::Block(block);
    QImage image(block.data, box.width(), rows, bytesPerLine, QImage::Format_RGB32, giveBack, info);
    // An image Qt refuses (no rows) never calls giveBack: the block goes back here.
    if (image.isNull())
        giveBack(info);
    return image;
}

} // namespace jpeg
