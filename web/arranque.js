"use strict";

// A page cut short on its way (a connection lost as it loaded, a script that failed) never starts: it says
// so, in words of its own since its style may be missing too, and loads itself again until it starts.
(() => {
  const ESPERA = 6000;
  const RECARGA = 2000;
  setTimeout(() => {
    if (document.documentElement.dataset.arrancada) return;
    const aviso = document.createElement("p");
    aviso.setAttribute("role", "alert");
    aviso.style.cssText = "margin:1rem;padding:1rem;background:#ffd;color:#111;font:1.2rem system-ui,sans-serif";
    aviso.textContent = "No se ha podido cargar la página del aula: se vuelve a intentar en un momento…";
    (document.body ?? document.documentElement).prepend(aviso);
    setTimeout(() => location.reload(), RECARGA);
  }, ESPERA);
})();
