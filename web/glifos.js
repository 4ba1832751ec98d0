"use strict";

// Line and block characters drawn as masks so that they join across cells whatever fonts the machine has.
window.glifos = (() => {
  const W = 9;
  const H = 16;
  const CX = 4.5;
  const CY = 7.5;
  const D = 2;
  const GROSOR = [0, 1, 2, 1];
  const MEDIO = 0.5;

  const r = (x0, y0, x1, y1, opacidad = 1) =>
    `<rect x="${Math.min(x0, x1)}" y="${Math.min(y0, y1)}" width="${Math.abs(x1 - x0)}" ` +
    `height="${Math.abs(y1 - y0)}"${opacidad < 1 ? ` fill-opacity="${opacidad}"` : ""}/>`;

  // One line of an arm (0 up, 1 right, 2 down, 3 left) from the cell's edge to `fin` short of the centre
  // (negative: beyond it), `lado` off the arm's axis, `grosor` thick.
  function tramo(brazo, fin, lado, grosor) {
    const g = grosor / 2;
    switch (brazo) {
      case 0: return r(CX + lado - g, 0, CX + lado + g, CY - fin);
      case 2: return r(CX + lado - g, CY + fin, CX + lado + g, H);
      case 3: return r(0, CY + lado - g, CX - fin, CY + lado + g);
      default: return r(CX + fin, CY + lado - g, W, CY + lado + g);
    }
  }

  // Arms as four digits, up right down left: 0 none, 1 light, 2 heavy, 3 double.
  function lineas(brazos) {
    const peso = [...brazos].map(Number);
    let svg = "";
    for (let b = 0; b < 4; ++b) {
      if (peso[b] === 0) continue;
      const lados = b % 2 === 0 ? [3, 1] : [0, 2];
      const [p1, p2] = lados.map((l) => peso[l]);
      const hayDoble = p1 === 3 || p2 === 3;
      if (peso[b] !== 3) {
        let fin;
        if (hayDoble) fin = p1 && p2 ? D - MEDIO : -(D + MEDIO);
        else fin = -Math.max(GROSOR[p1], GROSOR[p2]) / 2;
        svg += tramo(b, fin, 0, GROSOR[peso[b]]);
        continue;
      }
      for (const [signo, propio, otro] of [[-1, p1, p2], [1, p2, p1]]) {
        let fin = -MEDIO;
        if (propio === 3) fin = D - MEDIO;
        else if (otro === 3) fin = -(D + MEDIO);
        svg += tramo(b, fin, signo * D, 1);
      }
    }
    return svg;
  }

  function discontinua(vertical, grosor, trozos) {
    const largo = vertical ? H : W;
    const paso = largo / trozos;
    let svg = "";
    for (let i = 0; i < trozos; ++i) {
      const a = i * paso + paso * 0.2;
      const z = (i + 1) * paso - paso * 0.2;
      svg += vertical ? r(CX - grosor / 2, a, CX + grosor / 2, z) : r(a, CY - grosor / 2, z, CY + grosor / 2);
    }
    return svg;
  }

  function arco(b1, b2) {
    const punto = (b, d) => [[CX, CY - d], [CX + d, CY], [CX, CY + d], [CX - d, CY]][b];
    const borde = (b) => [[CX, 0], [W, CY], [CX, H], [0, CY]][b];
    const [a, p, q, z] = [borde(b1), punto(b1, 3), punto(b2, 3), borde(b2)];
    return `<path d="M${a} L${p} Q${CX},${CY} ${q} L${z}" fill="none" stroke="#000" stroke-width="1"/>`;
  }

  const diagonal = (x0, y0, x1, y1) =>
    `<path d="M${x0},${y0} L${x1},${y1}" stroke="#000" stroke-width="1"/>`;

  const cuadrantes = (sup_izq, sup_der, inf_izq, inf_der) =>
    (sup_izq ? r(0, 0, W / 2, H / 2) : "") + (sup_der ? r(W / 2, 0, W, H / 2) : "") +
    (inf_izq ? r(0, H / 2, W / 2, H) : "") + (inf_der ? r(W / 2, H / 2, W, H) : "");

  const dibujos = new Map();
  const brazos0 = ["0101", "0202", "1010", "2020"];
  brazos0.forEach((b, i) => dibujos.set(0x2500 + i, lineas(b)));
  [[0, 1, 3], [0, 2, 3], [1, 1, 3], [1, 2, 3], [0, 1, 4], [0, 2, 4], [1, 1, 4], [1, 2, 4]].forEach(
      ([v, g, n], i) => dibujos.set(0x2504 + i, discontinua(v === 1, g, n)));
  const brazos1 = ("0110 0210 0120 0220 0011 0012 0021 0022 1100 1200 2100 2200 1001 1002 2001 2002 " +
                   "1110 1210 2110 1120 2120 2210 1220 2220 1011 1012 2011 1021 2021 2012 1022 2022 " +
                   "0111 0112 0211 0212 0121 0122 0221 0222 1101 1102 1201 1202 2101 2102 2201 2202 " +
                   "1111 1112 1211 1212 2111 1121 2121 2112 2211 1122 1221 2212 1222 2122 2221 2222").split(" ");
  brazos1.forEach((b, i) => dibujos.set(0x250c + i, lineas(b)));
  [[0, 1, 2], [0, 2, 2], [1, 1, 2], [1, 2, 2]].forEach(
      ([v, g, n], i) => dibujos.set(0x254c + i, discontinua(v === 1, g, n)));
  const brazos2 = ("0303 3030 0310 0130 0330 0013 0031 0033 1300 3100 3300 1003 3001 3003 1310 3130 " +
                   "3330 1013 3031 3033 0313 0131 0333 1303 3101 3303 1313 3131 3333").split(" ");
  brazos2.forEach((b, i) => dibujos.set(0x2550 + i, lineas(b)));
  [[1, 2], [3, 2], [3, 0], [1, 0]].forEach(([a, b], i) => dibujos.set(0x256d + i, arco(a, b)));
  dibujos.set(0x2571, diagonal(W, 0, 0, H));
  dibujos.set(0x2572, diagonal(0, 0, W, H));
  dibujos.set(0x2573, diagonal(W, 0, 0, H) + diagonal(0, 0, W, H));
  "0001 1000 0100 0010 0002 2000 0200 0020 0201 1020 0102 2010".split(" ").forEach(
      (b, i) => dibujos.set(0x2574 + i, lineas(b)));

  dibujos.set(0x2580, r(0, 0, W, H / 2));
  for (let n = 1; n <= 8; ++n) dibujos.set(0x2580 + n, r(0, H - (H * n) / 8, W, H));
  for (let n = 7; n >= 1; --n) dibujos.set(0x2589 + 7 - n, r(0, 0, (W * n) / 8, H));
  dibujos.set(0x2590, r(W / 2, 0, W, H));
  [0.25, 0.5, 0.75].forEach((o, i) => dibujos.set(0x2591 + i, r(0, 0, W, H, o)));
  dibujos.set(0x2594, r(0, 0, W, H / 8));
  dibujos.set(0x2595, r(W - W / 8, 0, W, H));
  [[0, 0, 1, 0], [0, 0, 0, 1], [1, 0, 0, 0], [1, 0, 1, 1], [1, 0, 0, 1], [1, 1, 1, 0], [1, 1, 0, 1],
   [0, 1, 0, 0], [0, 1, 1, 0], [0, 1, 1, 1]].forEach((q, i) => dibujos.set(0x2596 + i, cuadrantes(...q)));

  const hoja = document.createElement("style");
  document.head.appendChild(hoja);
  const conRegla = new Set();
  return {
    tiene: (cp) => dibujos.has(cp),
    // Only the glyphs the code page can show get a rule, once each.
    prepara(codigosDeTabla) {
      let reglas = "";
      for (const cp of codigosDeTabla) {
        if (!dibujos.has(cp) || conRegla.has(cp)) continue;
        conRegla.add(cp);
        const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${W} ${H}" ` +
                    `preserveAspectRatio="none" shape-rendering="crispEdges">${dibujos.get(cp)}</svg>`;
        reglas += `.g${cp.toString(16)}{--g:url("data:image/svg+xml,${encodeURIComponent(svg)}")}\n`;
      }
      hoja.textContent += reglas;
    },
  };
})();
