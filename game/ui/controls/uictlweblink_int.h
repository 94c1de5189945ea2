// The web link's address building, for its tests.
#pragma once

#include <cstdint>

constexpr unsigned UI_CTL_WEBLINK_PAGE_CHARS = 256;
constexpr unsigned UI_CTL_WEBLINK_URL_ID_WIKI = 20;

// The wiki page of a guild: "Guild:" and the name with spaces as '_', in
// UTF-8 and escaped; cut at a whole character when it does not fit `chars`
// (terminator included). Empty for an empty name.
void IUiCtlWebLinkGuildPage(const wchar_t* name, wchar_t* page, unsigned chars);

// The wiki page of a mission link: an outpost page for mission map 0, else
// an explorable page for map type 2 and a mission page for the others.
void IUiCtlWebLinkMissionPage(uint32_t mission, uint32_t missionMap, uint32_t mapType, wchar_t* page,
                              unsigned chars);

// The tip's text for an address: without "http://" or "https://" (any case);
// of a wiki's address only what comes before the first '/'.
void IUiCtlWebLinkTipText(const wchar_t* url, wchar_t* out, unsigned chars);

// The row of the URL control's table: {URL id, text id}.
void IUiCtlUrlRow(uint32_t index, uint32_t* urlId, uint32_t* textId);
