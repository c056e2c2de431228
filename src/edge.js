// Zibrel Toolbar — the settings switch that lets a bar docked at the screen's top or bottom
// edge keep that strip for itself. The host is told the stored choice at every start.
import { features, $, invoke, ignore, readSwitch, writeSetting, bridged } from "./page.js";

const KEY_RESERVE_EDGE = "zb-reserve-edge";

let reserveEdge = readSwitch(KEY_RESERVE_EDGE);

function sendReservation() {
  invoke("set_edge_reservation", { enabled: reserveEdge }).catch(ignore);
}

// Nothing is bound on a page without the host's bridge.
if (bridged) {
  const box = $("reserve-edge-enable");
  box.checked = reserveEdge;
  box.addEventListener("change", () => {
    reserveEdge = box.checked;
    writeSetting(KEY_RESERVE_EDGE, reserveEdge ? "on" : "off");
    sendReservation();
  });
  features.startUp.push(sendReservation);
}
