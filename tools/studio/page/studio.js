// The preview studio's page: every setting the plug-in reads is a control, and every change
// repaints the picture through the server, which paints with the loaded plug-in. A burst of
// changes while a paint is on its way becomes one paint, of the latest settings.
"use strict";

const byId = (id) => document.getElementById(id);

// Sheets in hundredths of a millimetre, width by height, upright. The first sends no size at all,
// which leaves the plug-in's own default sheet.
const PAPERS = [
  { name: "default sheet (no size sent)", width: "", height: "" },
  { name: "A3", width: "29700", height: "42000" },
  { name: "A4", width: "21000", height: "29700" },
  { name: "A5", width: "14800", height: "21000" },
  { name: "B5 (JIS)", width: "18200", height: "25700" },
  { name: "Letter", width: "21590", height: "27940" },
  { name: "Legal", width: "21590", height: "35560" },
  { name: "Postcard", width: "10000", height: "14800" },
  { name: "Business card", width: "8500", height: "5500" },
  { name: "custom", width: null, height: null },
];

const LANGUAGE_NAMES = {
  "en-US": "English (United States)",
  "en-GB": "English (United Kingdom)",
  "de-DE": "German (Germany)",
  "fr-FR": "French (France)",
  "ja-JP": "Japanese (Japan)",
};

// What a test, or a curious person at the console, can read: how many pictures have been shown
// and requests sent, the time from the change to the picture on screen, and the error shown.
const studio = (window.studio = {
  serial: 0,
  requests: 0,
  errorSerial: 0,
  gallerySerial: 0,
  lastChangeToPictureMs: null,
  lastAnswerMs: null,  // from sending the request to having the whole PNG
  lastPaintMs: null,
  error: null,
  warnings: [],  // what the preview does otherwise than the shown picture's settings say
  shown: null,  // the request whose picture is on screen
  vocabulary: null,
});

// One coalescing painter per view: at most one request on its way, and after it at most one more
// for everything changed meanwhile.
function coalescing(paint) {
  const painter = { inFlight: false, again: false, changedAt: null };
  painter.request = () => {
    if (painter.changedAt === null) painter.changedAt = performance.now();
    if (painter.inFlight) {
      painter.again = true;
      return;
    }
    painter.inFlight = true;
    painter.again = false;
    const changedAt = painter.changedAt;
    painter.changedAt = null;
    paint(changedAt).finally(() => {
      painter.inFlight = false;
      if (painter.again) painter.request();
    });
  };
  return painter;
}

function option(select, value, text) {
  const element = document.createElement("option");
  element.value = value;
  element.textContent = text;
  select.append(element);
}

function fillControls(vocabulary) {
  for (const [id, words, chosen] of [
    ["colour", vocabulary.colours, "blue"],
    ["density", vocabulary.densities, "dark"],
    ["size", vocabulary.sizes, "middle"],
    ["orientation", vocabulary.orientations, "portrait"],
  ]) {
    for (const word of words) option(byId(id), word, word);
    byId(id).value = chosen;
  }
  PAPERS.forEach((paper, index) => option(byId("paper"), String(index), paper.name));
  for (const locale of vocabulary.locales) {
    const name = locale.name === "" ? "the server's own" : LANGUAGE_NAMES[locale.name] || locale.name;
    const example = `1234${locale.decimalSeparator}5`;
    option(byId("locale"), locale.name, `${name} (${example})`);
    option(byId("language"), locale.name, name);
  }
  byId("locale").value = "en-US";
  byId("language").value = "en-US";
  for (let zoom = 1; zoom <= vocabulary.limits.zoom; ++zoom) option(byId("zoom"), String(zoom), `${zoom}×`);
  for (const id of ["image-width", "image-height"]) byId(id).max = vocabulary.limits.previewSide;
  for (const id of ["cell-width", "cell-height"]) byId(id).max = vocabulary.limits.galleryCellSide;
  choosePaper(8);
}

function choosePaper(index) {
  const paper = PAPERS[index];
  byId("paper").value = String(index);
  if (paper.width === null) return;
  byId("document-width").value = paper.width;
  byId("document-height").value = paper.height;
}

// The paper that the typed size is, or "custom".
function matchPaper() {
  const width = byId("document-width").value;
  const height = byId("document-height").value;
  const found = PAPERS.findIndex((paper) => paper.width === width && paper.height === height);
  byId("paper").value = String(found >= 0 ? found : PAPERS.length - 1);
}

class PageError extends Error {}

// The settings as the dialog would hand them over, in this order.
function settings() {
  const list = [
    ["secretnumbering_number", byId("number").value],
    ["secretnumbering_color", byId("colour").value],
    ["secretnumbering_density", byId("density").value],
    ["secretnumbering_size", byId("size").value],
  ];
  const width = byId("document-width").value;
  const height = byId("document-height").value;
  if (width !== "" || height !== "") list.push(["documentsize_x", width], ["documentsize_y", height]);
  list.push(["orientation", byId("orientation").value]);
  byId("extra").value.split("\n").forEach((line, index) => {
    if (line.trim() === "") return;
    const equals = line.indexOf("=");
    if (equals < 0) throw new PageError(`More settings, line ${index + 1}: "${line}" has no "="`);
    list.push([line.slice(0, equals), line.slice(equals + 1)]);
  });
  return list;
}

function user() {
  return { language: byId("language").value, locale: byId("locale").value };
}

// A whole number from an input, or the text as typed, which the server then refuses by name.
function whole(id) {
  const text = byId(id).value.trim();
  return /^-?\d+$/.test(text) ? Number(text) : text;
}

async function errorText(response) {
  try {
    const body = await response.json();
    if (body && typeof body.error === "string") return body.error;
  } catch (ignored) {
    // Not the server's JSON: say what the status was.
  }
  return `the server answered ${response.status} ${response.statusText}`;
}

async function post(path, body) {
  studio.requests += 1;
  let response;
  try {
    response = await fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  } catch (failure) {
    throw new PageError(`the studio server did not answer (${failure.message})`);
  }
  if (!response.ok) throw new PageError(await errorText(response));
  return {
    blob: await response.blob(),
    paintMicroseconds: Number(response.headers.get("X-Paint-Microseconds")),
    warnings: JSON.parse(response.headers.get("X-Warnings") || "[]"),
  };
}

// The settings the preview did not use as given, one line each, under the picture they concern.
function showWarnings(list, warnings) {
  list.replaceChildren(
    ...warnings.map((warning) => {
      const item = document.createElement("li");
      item.textContent = warning;
      return item;
    }),
  );
  list.hidden = warnings.length === 0;
}

// Shows a picture once it is decoded, and resolves after the frame that shows it.
async function show(image, blob) {
  const url = URL.createObjectURL(blob);
  const previous = image.dataset.url;
  image.src = url;
  image.dataset.url = url;
  await image.decode();
  if (previous) URL.revokeObjectURL(previous);
  await new Promise((resolve) => requestAnimationFrame(() => resolve()));
  return url;
}

function showError(element, message) {
  element.textContent = message;
  element.hidden = false;
  studio.error = message;
  studio.errorSerial += 1;
}

function clearError(element) {
  element.hidden = true;
  element.textContent = "";
  studio.error = null;
}

// A page opened for a screenshot (index.html?screenshot) shows every time as "—": times change
// from run to run, and the picture of the page in the docs must come out the same each time it is
// taken. The figures themselves stay in window.studio.
const forScreenshot = new URLSearchParams(window.location.search).has("screenshot");

function milliseconds(value) {
  if (forScreenshot) return "—";
  return value < 10 ? value.toFixed(2) : value.toFixed(0);
}

const preview = coalescing(async (changedAt) => {
  const picture = byId("picture");
  try {
    const body = {
      settings: settings(),
      width: whole("image-width"),
      height: whole("image-height"),
      zoom: Number(byId("zoom").value),
      ...user(),
    };
    const sentAt = performance.now();
    const answer = await post("api/preview", body);
    studio.lastAnswerMs = performance.now() - sentAt;
    const url = await show(picture, answer.blob);
    const shownAt = performance.now();
    clearError(byId("error"));
    showWarnings(byId("warnings"), answer.warnings);
    studio.warnings = answer.warnings;
    picture.classList.remove("stale");
    byId("download").href = url;
    byId("download").hidden = false;
    studio.shown = body;
    studio.lastPaintMs = answer.paintMicroseconds / 1000;
    studio.lastChangeToPictureMs = shownAt - changedAt;
    studio.serial += 1;
    byId("timing").textContent =
      `painted in ${milliseconds(studio.lastPaintMs)} ms by the plug-in; ` +
      `on screen ${milliseconds(studio.lastChangeToPictureMs)} ms after the change`;
  } catch (failure) {
    if (!(failure instanceof PageError)) throw failure;
    picture.classList.add("stale");
    showError(byId("error"), failure.message);
  }
});

const gallery = coalescing(async () => {
  const holder = byId("galleries");
  try {
    const base = settings();
    const figures = [];
    for (const size of studio.vocabulary.sizes) {
      const body = {
        settings: base.map(([key, value]) => [key, key === "secretnumbering_size" ? size : value]),
        width: whole("cell-width"),
        height: whole("cell-height"),
        kind: "all",
        ...user(),
      };
      figures.push({ size, answer: await post("api/gallery", body) });
    }
    holder.replaceChildren();
    // Every gallery has the same settings but its size: their warnings are the same.
    showWarnings(byId("gallery-warnings"), figures.length > 0 ? figures[0].answer.warnings : []);
    for (const { size, answer } of figures) {
      const figure = document.createElement("figure");
      const image = document.createElement("img");
      image.alt = `Every colour and density at size ${size}`;
      const caption = document.createElement("figcaption");
      caption.textContent = `size ${size}: painted in ${milliseconds(answer.paintMicroseconds / 1000)} ms`;
      figure.append(image, caption);
      holder.append(figure);
      await show(image, answer.blob);
    }
    clearError(byId("gallery-error"));
    studio.gallerySerial += 1;
  } catch (failure) {
    if (!(failure instanceof PageError)) throw failure;
    showError(byId("gallery-error"), failure.message);
  }
});

// No paint on its way and none waiting: what the page shows is what the controls say.
studio.idle = () => !preview.inFlight && !gallery.inFlight;

function galleryShown() {
  return !byId("view-gallery").hidden;
}

function changed() {
  preview.request();
  if (galleryShown()) gallery.request();
}

function chooseView(showGallery) {
  byId("view-preview").hidden = showGallery;
  byId("view-gallery").hidden = !showGallery;
  byId("tab-preview").setAttribute("aria-selected", String(!showGallery));
  byId("tab-gallery").setAttribute("aria-selected", String(showGallery));
  if (showGallery) gallery.request();
}

async function start() {
  let vocabulary;
  try {
    const response = await fetch("api/vocabulary");
    if (!response.ok) throw new Error(await errorText(response));
    vocabulary = await response.json();
  } catch (failure) {
    showError(byId("error"), `the studio server gave no vocabulary: ${failure.message}`);
    return;
  }
  studio.vocabulary = vocabulary;
  fillControls(vocabulary);
  const form = byId("settings");
  form.addEventListener("submit", (event) => event.preventDefault());
  form.addEventListener("input", (event) => {
    if (event.target.id === "paper") {
      choosePaper(Number(event.target.value));
    } else if (event.target.id === "document-width" || event.target.id === "document-height") {
      matchPaper();
    }
    changed();
  });
  byId("tab-preview").addEventListener("click", () => chooseView(false));
  byId("tab-gallery").addEventListener("click", () => chooseView(true));
  preview.request();
}

start();
