// The performance display: one graph of the graphics layer drawn over the
// finished frame as an oscilloscope (a line per series sweeping left to
// right), with its frame, grid, value labels, legend and toggles. Text is
// drawn with GDI into managed textures once per layout.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/gr/dx9/dx9_int.h"

namespace {

// Keeps a set of graphs by id and draws the current one over the finished frame. Sample records
// arrive through DxCmdPerfData, which creates a graph on its first record and writes each later
// sample straight into the vertices of its line strips. Drawing goes from DxPerfDrawOverFrame to
// IDxPerfDisplayDraw, which calls Rebuild when the back buffer size changed or the graph is dirty,
// and then submits the stored vertices. The two paths meet in the strips: samples are dropped
// until a draw has laid the graph out, and each rebuild starts the traces again.
constexpr uint32_t GRID_COLOR = 0xFF7F7F7F;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t GREY = 0xFFC0C0C0;
constexpr uint32_t TEXT_WIDTH = 128;
constexpr uint32_t ROW = 16;
constexpr uint32_t GRAPH_GROWTH = 64;
constexpr uint32_t MIN_WIDTH = 192;

// Positions are final screen pixels with y pointing down, so no transform applies to them. The
// member order has to follow the FVF layout, because the arrays go to DrawPrimitiveUP as raw
// memory.
struct Vertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE
    float x, y, z, rhw;
    uint32_t color;
};
// sizeof(Vertex) is passed as the stride. Four floats and a colour make 20 bytes, and padding
// would shift each vertex after the first.
static_assert(sizeof(Vertex) == 20);

struct TexVertex {  // ... | D3DFVF_TEX1
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
// The same rule with the texture coordinates added: 20 bytes plus two floats.
static_assert(sizeof(TexVertex) == 28);

// A texture of strings, one 16-texel row each, and the quads that show them.
struct TextBlock {
    // An owning COM reference held as a raw pointer. ReleaseText gives it back, so a copied block
    // would release it twice.
    IDirect3DTexture9* texture = nullptr;
    std::vector<TexVertex> quads;
};

// The description (title, names, colours, range, toggles) is copied once when the graph is
// created. Everything from lastWidth on is layout derived from it, which Rebuild discards and
// makes again.
struct Graph {
    uint32_t id = 0;
    std::wstring title;
    uint32_t seriesCount = 0;
    std::vector<std::wstring> seriesNames;
    std::vector<uint32_t> seriesColors;
    float minimum = 0.0f, maximum = 1.0f;
    uint32_t toggleCount = 0;
    std::vector<std::wstring> toggleNames;
    uint32_t toggleMask = 0;
    // Starts set, so the first draw lays the graph out. Rebuild clears it and a toggle key sets it
    // again.
    uint32_t dirty = 1;

    uint32_t lastWidth = 0, lastHeight = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
    // head: title, "Legend", "Toggles"; then the series and toggle names and
    // the ten value labels.
    TextBlock head, series, toggles, labels;
    // One strip per series, all of the same length. The x positions are fixed by Rebuild, and
    // samples change only y.
    std::vector<std::vector<Vertex>> strips;
    std::vector<Vertex> lines;
    // Index of the point the next sample overwrites, shared by all the strips, so the series sweep
    // in step.
    uint32_t ring = 0;
    bool visible = false;  // false while the frame is too narrow to hold it
};

}  // namespace

// Owns the graphs. The id is the index, so deleting a graph leaves a null slot and does not move
// the others. With entry 0 always null, current 0 means that no graph is selected.
struct DxPerfDisplay {
    uint32_t current = 0;
    IDirect3DDevice9* device = nullptr;
    std::vector<Graph*> graphs;  // by graph id; entry 0 always null
    uint32_t visible = 1;
};

namespace {

// Leaves the block empty and ready to fill again, so calling it twice does no harm.
void ReleaseText(TextBlock* block) {
    if (block->texture)
        block->texture->Release();
    block->texture = nullptr;
    block->quads.clear();
}

void ReleaseLayout(Graph* graph) {
    ReleaseText(&graph->head);
    ReleaseText(&graph->series);
    ReleaseText(&graph->toggles);
    ReleaseText(&graph->labels);
}

// Accepts null because the id table has empty slots. The textures have to go first, since the
// Graph has no destructor that would release them.
void DeleteGraph(Graph* graph) {
    if (!graph)
        return;
    ReleaseLayout(graph);
    delete graph;
}

// Smallest power of two not below value: 48 gives 64, 160 gives 256, 64 stays 64, and 0 gives 1.
uint32_t PowerOfTwo(uint32_t value) {
    uint32_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

// Draws the strings with GDI and copies them into a new texture: white with
// the text's coverage as alpha. Null when any step fails.
IDirect3DTexture9* MakeTextTexture(IDirect3DDevice9* device,
                                   const std::vector<std::wstring>& strings) {
    // A graph without series or toggles ends here, before a texture of no use is created.
    if (strings.empty())
        return nullptr;
    // Three strings need 48 texels and get 64. AddQuad has to divide by this rounded height, so
    // its callers repeat the same rounding.
    const uint32_t height = PowerOfTwo(ROW * static_cast<uint32_t>(strings.size()));
    IDirect3DTexture9* texture = nullptr;
    // A managed texture survives a device reset, so the layout need not be rebuilt for that
    // reason.
    if (FAILED(device->CreateTexture(TEXT_WIDTH, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                     &texture, nullptr)))
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = TEXT_WIDTH;
    // A negative height makes the bitmap top-down, so string 0 lies in the first row in memory, as
    // it does in the texture.
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bitmap) {
        if (dc)
            DeleteDC(dc);
        texture->Release();
        return nullptr;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HFONT font = CreateFontW(ROW, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH, L"Verdana");
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    RECT whole = {0, 0, static_cast<LONG>(TEXT_WIDTH), static_cast<LONG>(height)};
    FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < strings.size(); ++i)
        TextOutW(dc, 0, static_cast<int>(ROW * i), strings[i].c_str(),
                 static_cast<int>(strings[i].size()));
    // GDI may batch its drawing. The bits must not be read directly before the batch is flushed.
    GdiFlush();
    D3DLOCKED_RECT locked;
    bool ok = SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0));
    if (ok) {
        for (uint32_t y = 0; y < height; ++y) {
            // The bitmap is exactly TEXT_WIDTH pixels of 32 bits wide and has no row padding. The
            // texture's rows may be padded, so the destination advances by Pitch.
            const auto* src = static_cast<const uint32_t*>(bits) + y * TEXT_WIDTH;
            auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                    y * static_cast<uint32_t>(locked.Pitch));
            for (uint32_t x = 0; x < TEXT_WIDTH; ++x)
                dst[x] = ((src[x] >> 16 & 0xFF) << 24) | 0xFFFFFF;
        }
        texture->UnlockRect(0);
    }
    // GDI objects must not be deleted while they are selected into a device context, so the old
    // font and bitmap go back in first. Deleting the bitmap also frees the memory behind bits.
    if (oldFont)
        SelectObject(dc, oldFont);
    if (font)
        DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    if (!ok) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

// Two triangles showing row `row` of a text texture `rows` rows tall (before
// rounding) at x, y, width texels wide.
void AddQuad(TextBlock* block, uint32_t rowsRounded, uint32_t row, float x, float y, float width,
             uint32_t color) {
    // Row 1 of a 64-texel texture spans v 0.25 to 0.5. A quad 120 wide ends at u 120 / 128 =
    // 0.9375, so text is cut off and not squeezed.
    const float v0 = static_cast<float>(row * ROW) / static_cast<float>(rowsRounded);
    const float v1 = static_cast<float>((row + 1) * ROW) / static_cast<float>(rowsRounded);
    const float u1 = width / static_cast<float>(TEXT_WIDTH);
    // Direct3D 9 puts pixel centres on whole coordinates and texel centres on halves. Shifting by
    // half a pixel maps each texel onto exactly one pixel and keeps the text sharp.
    const float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x0 + width, y1 = y0 + ROW;
    const TexVertex a = {x0, y0, 0.0f, 1.0f, color, 0.0f, v0};
    const TexVertex b = {x1, y0, 0.0f, 1.0f, color, u1, v0};
    const TexVertex c = {x0, y1, 0.0f, 1.0f, color, 0.0f, v1};
    const TexVertex d = {x1, y1, 0.0f, 1.0f, color, u1, v1};
    // Both triangles run clockwise on the screen, so they face the same way under culling.
    block->quads.insert(block->quads.end(), {a, b, c, b, d, c});
}

// Appends exactly two vertices. The draw takes the list as pairs, so an odd count would join the
// ends of unrelated lines.
void AddLine(std::vector<Vertex>* lines, int x0, int y0, int x1, int y1, uint32_t color) {
    lines->push_back({static_cast<float>(x0), static_cast<float>(y0), 0.0f, 1.0f, color});
    lines->push_back({static_cast<float>(x1), static_cast<float>(y1), 0.0f, 1.0f, color});
}

void AddBox(std::vector<Vertex>* lines, int x, int y, int size, uint32_t color) {
    AddLine(lines, x, y, x + size, y, color);
    AddLine(lines, x + size, y, x + size, y + size, color);
    AddLine(lines, x + size, y + size, x, y + size, color);
    AddLine(lines, x, y + size, x, y, color);
}

// Text for the value i tenths of the way up the range. A range that is a multiple of ten prints
// whole numbers, so 0 to 100 gives 30 for i = 3. Others print two decimals, so 0 to 1 gives 0.30.
std::wstring Label(float minimum, float maximum, uint32_t i) {
    const float range = maximum - minimum;
    const float value = minimum + (static_cast<float>(i) / 10.0f) * range;
    char text[64];
    std::snprintf(text, sizeof(text), std::fmod(range, 10.0f) < 0.01f ? "%0.0f" : "%0.2f",
                  static_cast<double>(value));
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// Makes the whole layout for one frame size. It also resets the strips to the bottom line and the
// sweep to the left edge, so resizing or toggling loses the recorded trace.
void Rebuild(Graph* graph, IDirect3DDevice9* device, uint32_t width, uint32_t height) {
    ReleaseLayout(graph);
    graph->lines.clear();
    graph->strips.clear();
    // The size and the clean flag are stored before the width check, so a frame that is too narrow
    // is not laid out again on each draw.
    graph->lastWidth = width;
    graph->lastHeight = height;
    graph->dirty = 0;
    graph->ring = 0;
    // Narrower than the legend column plus the margins there is no room for
    // the rectangle: nothing is drawn until the frame grows.
    graph->visible = width >= MIN_WIDTH;
    if (!graph->visible)
        return;
    // The graph takes 60 percent of the height, centred: a height of 480 gives h 288, top 96 and
    // bottom 384.
    const int h = static_cast<int>(height * 60 / 100);
    graph->left = 4;
    graph->right = static_cast<int>(width) - 188;
    graph->top = (static_cast<int>(height) - h) / 2;
    graph->bottom = graph->top + h;
    // One point every two pixels. A width of 640 gives 224 points from x 4 to 450, just inside the
    // right edge at 452. At exactly MIN_WIDTH the count is 0 and the strips stay empty.
    const uint32_t count = (width - MIN_WIDTH) / 2;
    graph->strips.resize(graph->seriesCount);
    for (uint32_t s = 0; s < graph->seriesCount; ++s) {
        auto& strip = graph->strips[s];
        strip.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            strip[i] = {static_cast<float>(graph->left + 2 * static_cast<int>(i)),
                        static_cast<float>(graph->bottom), 0.0f, 1.0f, graph->seriesColors[s]};
    }
    AddLine(&graph->lines, graph->left, graph->top, graph->right, graph->top, GRID_COLOR);
    AddLine(&graph->lines, graph->right, graph->top, graph->right, graph->bottom, GRID_COLOR);
    AddLine(&graph->lines, graph->right, graph->bottom, graph->left, graph->bottom, GRID_COLOR);
    AddLine(&graph->lines, graph->left, graph->bottom, graph->left, graph->top, GRID_COLOR);
    for (int k = 1; k < 10; ++k) {
        const int y = graph->top + k * h / 10;
        AddLine(&graph->lines, graph->left, y, graph->right, y, GRID_COLOR);
    }

    std::vector<std::wstring> labels;
    // Starts at 1, so the minimum itself gets no label, and label 10 is the maximum at the top
    // edge.
    for (uint32_t k = 1; k <= 10; ++k)
        labels.push_back(Label(graph->minimum, graph->maximum, k));
    graph->labels.texture = MakeTextTexture(device, labels);
    const uint32_t labelRows = PowerOfTwo(ROW * 10);
    for (uint32_t k = 1; k <= 10; ++k) {
        // Counts up from the bottom because larger values sit higher. Half a row is then taken off
        // to centre the text on its level.
        const int y = graph->bottom - static_cast<int>(k) * h / 10;
        AddQuad(&graph->labels, labelRows, k - 1, static_cast<float>(graph->right + 1),
                static_cast<float>(y - static_cast<int>(ROW) / 2), TEXT_WIDTH, WHITE);
    }

    const float legendX = static_cast<float>(width) - 124.0f;
    std::vector<std::wstring> head = {graph->title, L"Legend", L"Toggles"};
    graph->head.texture = MakeTextTexture(device, head);
    const uint32_t headRows = PowerOfTwo(ROW * 3);
    // The title sits one row above the graph, or at the top of the screen when there is no room.
    // The comparison must come first: ROW is unsigned, so a smaller top would wrap to a huge
    // number.
    const float titleY = graph->top >= static_cast<int>(ROW) ? graph->top - ROW : 0.0f;
    AddQuad(&graph->head, headRows, 0, static_cast<float>(graph->left), titleY, TEXT_WIDTH, WHITE);
    float y = static_cast<float>(graph->top);
    AddQuad(&graph->head, headRows, 1, legendX, y, 120.0f, WHITE);
    y += ROW;
    graph->series.texture = MakeTextTexture(device, graph->seriesNames);
    const uint32_t seriesRows = PowerOfTwo(ROW * graph->seriesCount);
    // y runs on through the whole legend column, so the toggles below start wherever the series
    // names end.
    for (uint32_t s = 0; s < graph->seriesCount; ++s, y += ROW)
        AddQuad(&graph->series, seriesRows, s, legendX, y, 120.0f, graph->seriesColors[s]);
    if (graph->toggleCount) {
        y += ROW;
        AddQuad(&graph->head, headRows, 2, legendX, y, 120.0f, WHITE);
        y += ROW + 4;
        graph->toggles.texture = MakeTextTexture(device, graph->toggleNames);
        const uint32_t toggleRows = PowerOfTwo(ROW * graph->toggleCount);
        for (uint32_t t = 0; t < graph->toggleCount; ++t, y += 20) {
            const int bx = static_cast<int>(legendX), by = static_cast<int>(y);
            const bool on = (graph->toggleMask >> t) & 1;
            // The box, tick and text colour are baked into the vertices here, which is why a
            // changed toggle mask needs a rebuild.
            AddBox(&graph->lines, bx, by, 16, WHITE);
            if (on) {
                AddLine(&graph->lines, bx + 3, by + 8, bx + 7, by + 12, WHITE);
                AddLine(&graph->lines, bx + 7, by + 12, bx + 13, by + 3, WHITE);
            }
            AddQuad(&graph->toggles, toggleRows, t, legendX + 20.0f, y, 100.0f, on ? WHITE : GREY);
        }
    }
}

Graph* Current(DxPerfDisplay* display) {
    return display->current < display->graphs.size() ? display->graphs[display->current]
                                                     : nullptr;
}

// Expects the textured FVF to be set already. It leaves its texture bound on stage 0, and the
// caller unbinds it.
void DrawText(IDirect3DDevice9* device, const TextBlock& block) {
    if (block.quads.empty())
        return;
    DxCheck(device->SetTexture(0, block.texture));
    DxCheck(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(block.quads.size() / 3),
                                    block.quads.data(), sizeof(TexVertex)));
}

}  // namespace

DxPerfDisplay* IDxPerfDisplayCreate(IDirect3DDevice9* device) {
    auto* display = new DxPerfDisplay;
    display->device = device;
    display->graphs.reserve(GRAPH_GROWTH);
    display->graphs.push_back(nullptr);
    return display;
}

// Hides only the drawing. Samples keep arriving in graphs that are already laid out.
void IDxPerfDisplaySetVisible(DxPerfDisplay* display, bool on) {
    display->visible = on ? 1 : 0;
}

void IDxPerfDisplayDestroy(DxPerfDisplay* display) {
    if (!display)
        return;
    for (Graph* graph : display->graphs)
        DeleteGraph(graph);
    delete display;
}

uint32_t IDxPerfDisplayCurrent(const DxPerfDisplay* display) {
    return display->current;
}

// Steps through the ids with wrap-around, skipping empty slots. With graphs 1 and 3 and current 1,
// forwards tries 2 and takes 3, and the next step passes 0 and takes 1. The starting id is tried
// last, so a lone graph stays selected, and with no graph left current becomes 0.
void IDxPerfDisplaySelect(DxPerfDisplay* display, bool backwards) {
    const uint32_t size = static_cast<uint32_t>(display->graphs.size());
    if (size == 0)
        return;
    const uint32_t start = display->current < size ? display->current : 0;
    uint32_t id = start;
    do {
        if (backwards)
            id = id == 0 ? size - 1 : id - 1;
        else
            id = id + 1 == size ? 0 : id + 1;
        if (display->graphs[id]) {
            display->current = id;
            return;
        }
    } while (id != start);
    if (!display->graphs[start])
        display->current = 0;
}

void IDxPerfDisplayKey(DxPerfDisplay* display, uint32_t character) {
    Graph* graph = Current(display);
    if (!graph)
        return;
    uint32_t bit;
    if (character >= '0' && character <= '9')
        bit = character - '0';
    else if (character >= 'a' && character <= 'z')
        bit = (character - 'a' + 10) % 32;
    else
        return;
    graph->toggleMask ^= 1u << bit;
    graph->dirty = 1;
    DxQueryPerfGraphSetToggles(graph->id, graph->toggleMask);
}

void IDxPerfDisplayDraw(DxPerfDisplay* display, IDirect3DDevice9* device) {
    if (!display->visible)
        return;
    // Nothing is selected at first or after the last graph was deleted, so a graph that has
    // appeared since is picked up here.
    if (!Current(display))
        IDxPerfDisplaySelect(display, false);
    Graph* graph = Current(display);
    if (!graph)
        return;
    IDirect3DSurface9* backBuffer = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)))
        return;
    D3DSURFACE_DESC desc{};
    const HRESULT described = backBuffer->GetDesc(&desc);
    // GetBackBuffer added a reference. It is dropped before the result is checked, so no path
    // keeps it, since a back buffer still held makes a device reset fail.
    backBuffer->Release();
    if (FAILED(described))
        return;
    if (desc.Width != graph->lastWidth || desc.Height != graph->lastHeight || graph->dirty)
        Rebuild(graph, device, desc.Width, desc.Height);
    if (!graph->visible)
        return;
    // The overlay draws in a scene of its own. Scenes do not nest, so the frame's own scene must
    // have ended by now.
    if (FAILED(device->BeginScene()))
        return;
    DxCheck(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));
    // The lines have no texture coordinates, so stage 0 must be empty for them to show their plain
    // vertex colours.
    DxCheck(device->SetTexture(0, nullptr));
    DxCheck(device->DrawPrimitiveUP(D3DPT_LINELIST, static_cast<UINT>(graph->lines.size() / 2),
                                    graph->lines.data(), sizeof(Vertex)));
    for (const auto& strip : graph->strips) {
        // A strip of n points draws n - 1 segments, so fewer than two points leave nothing to
        // draw.
        if (strip.size() >= 2)
            DxCheck(device->DrawPrimitiveUP(D3DPT_LINESTRIP, static_cast<UINT>(strip.size() - 1),
                                            strip.data(), sizeof(Vertex)));
    }
    DxCheck(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    DrawText(device, graph->labels);
    DrawText(device, graph->head);
    DrawText(device, graph->series);
    DrawText(device, graph->toggles);
    // The device holds a reference to a bound texture. Unbinding it lets the next rebuild or
    // deletion really free the text.
    DxCheck(device->SetTexture(0, nullptr));
    DxCheck(device->EndScene());
}

// Handles one sample record: grows the table, creates the graph if its id is new, then stores one
// value per series. A record without samples still creates the graph.
uint32_t DxCmdPerfData(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdPerfGraph>(record);
    DxPerfDisplay* display = context->perfDisplay;
    if (!display || cmd.graphId == 0)
        return DX_OK;
    if (cmd.graphId >= display->graphs.size()) {
        // Capacity grows in steps of 64 while the size stays at what the id needs: id 63 reserves
        // 64 entries, id 64 reserves 128 and resizes to 65.
        const size_t chunks = (cmd.graphId + GRAPH_GROWTH) / GRAPH_GROWTH;
        display->graphs.reserve(chunks * GRAPH_GROWTH);
        display->graphs.resize(cmd.graphId + 1, nullptr);
    }
    // A reference into the table, so that a new graph lands in its slot. It must be taken after
    // the resize, which can move the entries.
    Graph*& graph = display->graphs[cmd.graphId];
    if (!graph) {
        DxPerfGraphData data;
        DxQueryPerfGraphData(cmd.graphId, &data);
        graph = new Graph;
        graph->id = cmd.graphId;
        graph->title = data.title ? data.title : L"";
        graph->seriesCount = data.seriesCount;
        for (uint32_t s = 0; s < data.seriesCount; ++s) {
            graph->seriesNames.emplace_back(data.seriesNames[s] ? data.seriesNames[s] : L"");
            graph->seriesColors.push_back(data.seriesColors[s]);
        }
        // Without a range the graph keeps the default of 0 to 1.
        if (data.range) {
            graph->minimum = data.range[0];
            graph->maximum = data.range[1];
        }
        graph->toggleCount = data.toggleCount;
        for (uint32_t t = 0; t < data.toggleCount; ++t)
            graph->toggleNames.emplace_back(data.toggleNames[t] ? data.toggleNames[t] : L"");
        graph->toggleMask = data.toggleMask;
        DxQueryMarkDevice(context, DDI_ID_PERF_GRAPH, cmd.graphId);
    }
    // The strips are empty before the first layout, in a frame that is too narrow and for a graph
    // without series. Testing the first strip is enough, as all have the same length.
    if (!cmd.samples || graph->strips.empty() || graph->strips[0].empty())
        return DX_OK;
    const float range = graph->maximum - graph->minimum;
    const float height = static_cast<float>(graph->bottom - graph->top);
    for (uint32_t s = 0; s < graph->seriesCount; ++s) {
        // A range of zero would divide by zero, so such a graph stays on the bottom line.
        float t = range != 0.0f ? (cmd.samples[s] - graph->minimum) / range : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        // The y axis points down, so the fraction is turned round. With top 96, height 288 and a
        // range of 0 to 100, a sample of 25 gives 96 + 0.75 * 288 = 312. Clamping keeps values out
        // of range on the frame's edge.
        graph->strips[s][graph->ring].y = static_cast<float>(graph->top) + (1.0f - t) * height;
    }
    // Advances once per record, after all series are written. At the right end it returns to the
    // left and overwrites the oldest points.
    graph->ring = graph->ring + 1 == graph->strips[0].size() ? 0 : graph->ring + 1;
    return DX_OK;
}

void DxPerfDestroyGraph(DxContext* context, uint32_t graphId) {
    DxPerfDisplay* display = context->perfDisplay;
    if (!display || graphId >= display->graphs.size() || !display->graphs[graphId])
        return;
    DeleteGraph(display->graphs[graphId]);
    // The slot must be null before the selection moves on, or the search could come back to the
    // deleted graph.
    display->graphs[graphId] = nullptr;
    if (display->current == graphId)
        IDxPerfDisplaySelect(display, false);
}

void DxPerfDrawOverFrame(DxContext* context) {
    if (!context->perfDisplay || context->devLost || !context->device)
        return;
    IDxShaderResetFixedFunction(context);
    IDxPerfDisplayDraw(context->perfDisplay, context->device);
    // The display set its vertex formats directly on the device, so the context's record of the
    // current one no longer holds and is cleared.
    context->currentFvf = 0;
}
